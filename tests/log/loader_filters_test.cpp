// Logs whose datasets go through HDF5's filter plugins (installed by scripts/setup.sh, found by
// HDF5 in its default plugin folder) load exactly like the same log stored plainly.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "log/filter_plugins.h"
#include "log/loader.h"
#include "log/pkt_log.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using fixture::Handle;
using pktlog::pkt_log;

using node_list = std::vector<std::pair<std::string, fixture::NodeData>>;

struct filter_case {
    const char* label;
    H5Z_filter_t id;
    std::vector<unsigned> cd_values;  // as the plugin's writers pass them
};
void PrintTo(const filter_case& row, std::ostream* os) { *os << row.label; }

constexpr hsize_t chunk = 256;

hid_t checked(hid_t id, const std::string& what) {
    if (id < 0) throw std::runtime_error("HDF5 filter fixture: " + what + " failed");
    return id;
}
void check(herr_t r, const std::string& what) { checked(r, what); }

// Values that every filter can shrink (slowly changing bytes, short runs), still different from
// packet to packet in p_t and p_id so that a chunk read into the wrong place shows.
fixture::NodeData compressible_node(std::size_t n, uint64_t seed) {
    fixture::NodeData d;
    for (std::size_t i = 0; i < n; ++i) {
        d.t.push_back(5'000'000'000ULL + seed * 1'000'000 + i * 10);
        d.w.push_back(static_cast<uint16_t>(100 + seed + i % 5));
        d.y0.push_back(static_cast<uint16_t>(2000 + i % 3));
        d.y1.push_back(static_cast<uint16_t>(9000 + i / 64));
        d.c.push_back(0xFF000000u | static_cast<uint32_t>((seed << 16) + i / 16));
        d.id.push_back(4090 + seed * 100000 + i);
    }
    return d;
}

// Chunked and extendible, as h5py writes a compressed dataset. The filter is optional there:
// a chunk that it cannot shrink is stored raw, hence expect_all_chunks_filtered.
void write_filtered(hid_t loc, const char* name, hid_t file_type, hid_t mem_type, const void* data,
                    hsize_t n, const filter_case& fc) {
    const hsize_t max_dims = H5S_UNLIMITED;
    Handle space(checked(H5Screate_simple(1, &n, &max_dims), "H5Screate_simple"), H5Sclose);
    Handle dcpl(checked(H5Pcreate(H5P_DATASET_CREATE), "H5Pcreate"), H5Pclose);
    check(H5Pset_chunk(dcpl.get(), 1, &chunk), "H5Pset_chunk");
    check(H5Pset_filter(dcpl.get(), fc.id, H5Z_FLAG_OPTIONAL, fc.cd_values.size(),
                        fc.cd_values.data()),
          "H5Pset_filter");
    Handle dset(
        checked(H5Dcreate2(loc, name, file_type, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT),
                std::string("H5Dcreate2 ") + name),
        H5Dclose);
    check(H5Dwrite(dset.get(), mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data),
          std::string("H5Dwrite ") + name);
}

void write_filtered_log(const std::string& path, const node_list& nodes, const filter_case& fc) {
    Handle file = fixture::create_file(path);
    for (const auto& [name, d] : nodes) {
        Handle g = fixture::create_group(file.get(), name);
        const hsize_t n = d.t.size();
        const hid_t loc = g.get();
        write_filtered(loc, "p_t", H5T_STD_U64LE, H5T_NATIVE_UINT64, d.t.data(), n, fc);
        write_filtered(loc, "p_w", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.w.data(), n, fc);
        write_filtered(loc, "p_y0", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y0.data(), n, fc);
        write_filtered(loc, "p_y1", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y1.data(), n, fc);
        write_filtered(loc, "p_c", H5T_STD_U32LE, H5T_NATIVE_UINT32, d.c.data(), n, fc);
        write_filtered(loc, "p_id", H5T_STD_U64LE, H5T_NATIVE_UINT64, d.id.data(), n, fc);
    }
}

// Without this the load could pass with the plugin missing: raw chunks need no filter.
void expect_all_chunks_filtered(const std::string& path, const node_list& nodes) {
    Handle file(checked(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), "H5Fopen"), H5Fclose);
    for (const auto& [name, d] : nodes) {
        for (const char* ds : {"p_t", "p_w", "p_y0", "p_y1", "p_c", "p_id"}) {
            const std::string ds_path = name + "/" + ds;
            SCOPED_TRACE(ds_path);
            Handle dset(checked(H5Dopen2(file.get(), ds_path.c_str(), H5P_DEFAULT), "H5Dopen2"),
                        H5Dclose);
            Handle space(checked(H5Dget_space(dset.get()), "H5Dget_space"), H5Sclose);
            hsize_t n_chunks = 0;
            check(H5Dget_num_chunks(dset.get(), space.get(), &n_chunks), "H5Dget_num_chunks");
            EXPECT_EQ(n_chunks, (d.t.size() + chunk - 1) / chunk);
            for (hsize_t i = 0; i < n_chunks; ++i) {
                hsize_t offset = 0, size = 0;
                unsigned mask = ~0u;
                haddr_t addr = 0;
                check(H5Dget_chunk_info(dset.get(), space.get(), i, &offset, &mask, &addr, &size),
                      "H5Dget_chunk_info");
                EXPECT_EQ(mask, 0u) << "chunk at " << offset << " stored without the filter";
            }
        }
    }
}

std::string replace_first(std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

class FilteredLog : public testing::TestWithParam<filter_case> {};

TEST_P(FilteredLog, LoadsLikeThePlainLog) {
    const filter_case& fc = GetParam();
    // Writing through the LZF plugin needs liblzf's symbols global as well.
    pktlog::prepare_filter_plugins();
    ASSERT_GT(H5Zfilter_avail(fc.id), 0)
        << "no HDF5 plugin for filter " << fc.id << ": scripts/setup.sh installs it";

    // Several chunks with a partial last one, and a node smaller than one chunk.
    const node_list nodes = {{"a", compressible_node(1000, 0)}, {"b", compressible_node(5, 1)}};
    const std::string plain = fixture::temp_path("plain.h5");
    const std::string filtered = fixture::temp_path(std::string(fc.label) + ".h5");
    fixture::write_log(plain, nodes);
    write_filtered_log(filtered, nodes, fc);
    expect_all_chunks_filtered(filtered, nodes);

    const auto want = loadtest::load_captured(plain);
    ASSERT_EQ(want.result, 0) << want.out;
    ASSERT_EQ(pkt_log.n_nodes_view, 2);
    for (int k = 0; k < 2; ++k) loadtest::expect_slot(k, nodes[k].second);
    const std::vector<std::string> want_names = pkt_log.node_names;

    const auto got = loadtest::load_captured(filtered);

    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.out, replace_first(want.out, plain, filtered));
    ASSERT_EQ(pkt_log.n_nodes_view, 2);
    EXPECT_EQ(pkt_log.node_names, want_names);
    for (int k = 0; k < 2; ++k) {
        loadtest::expect_slot(k, nodes[k].second);
        EXPECT_TRUE(pkt_log.slots[k].pkt_t_sorted);
    }
}

// The LZF plugin reads only where lzf_decompress is global; every caller of load_data gets that
// from the load itself. Checked in a fresh process ("threadsafe" runs the statement in a new
// run of this test alone), where no earlier load or writer has made it global.
TEST(FilterPlugins, LoadDataMakesLzfGlobalBeforeItsFirstRead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (dlsym(RTLD_DEFAULT, "lzf_decompress")) std::_Exit(2);
            pktlog::load_data(fixture::temp_path("missing.h5").c_str());
            std::_Exit(dlsym(RTLD_DEFAULT, "lzf_decompress") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Blosc's first four values are filled in by the plugin when the dataset is made; then level,
// shuffle (1 byte, 2 bit) and compressor (0 blosclz, 5 zstd). LZ4 takes a block size in bytes,
// BZip2 a block size of 1 to 9 (× 100 kB).
INSTANTIATE_TEST_SUITE_P(
    Loader, FilteredLog,
    testing::Values(filter_case{"lzf", 32000, {}}, filter_case{"blosc_defaults", 32001, {}},
                    filter_case{"blosc_zstd_bitshuffle", 32001, {0, 0, 0, 0, 5, 2, 5}},
                    filter_case{"lz4_defaults", 32004, {}},
                    filter_case{"lz4_256_byte_blocks", 32004, {256}},
                    filter_case{"bzip2", 307, {9}}),
    [](const testing::TestParamInfo<filter_case>& row) { return row.param.label; });

}  // namespace
