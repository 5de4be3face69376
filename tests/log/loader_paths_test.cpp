// The loader's two ways into the store: datasets whose bytes in the file are the store's own
// (contiguous, unfiltered, stored in the memory type, aligned) are mapped from the file HDF5
// opened; every other dataset is read with H5Dread into fresh memory. Both must give the same
// store, and the choice must follow the dataset, not the file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "log/pkt_log.h"
#include "tests/log/layout_fixture.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using fixture::Handle;
using layouttest::storage;
using pktlog::pkt_log;

enum class stored_types { native, big_endian, other_width };
enum class expect_map { all, none, where_aligned };

struct path_case {
    const char* label;
    storage layout;
    stored_types types;
    std::size_t n;
    hsize_t userblock;  // 0: none
    bool aligned;       // allocations aligned to 64 bytes
    bool pad_first;     // a 2-byte dataset first: some of the six are misaligned
    expect_map mapped;
};
void PrintTo(const path_case& row, std::ostream* os) { *os << row.label; }

struct field_types {
    hid_t (*t)(), (*w)(), (*y)(), (*c)(), (*id)();
};
field_types types_of(stored_types s) {
    switch (s) {
        case stored_types::native:
            return {[] { return H5T_STD_U64LE; }, [] { return H5T_STD_U16LE; },
                    [] { return H5T_STD_U16LE; }, [] { return H5T_STD_U32LE; },
                    [] { return H5T_STD_U64LE; }};
        case stored_types::big_endian:
            return {[] { return H5T_STD_U64BE; }, [] { return H5T_STD_U16BE; },
                    [] { return H5T_STD_U16BE; }, [] { return H5T_STD_U32BE; },
                    [] { return H5T_STD_U64BE; }};
        case stored_types::other_width:
            break;
    }
    // Wider, or the same width signed: every value still fits, so the store is the same.
    return {[] { return H5T_STD_I64LE; }, [] { return H5T_STD_U32LE; },
            [] { return H5T_STD_I32LE; }, [] { return H5T_STD_U64LE; },
            [] { return H5T_STD_I64LE; }};
}

void write_case_file(const std::string& path, const path_case& pc, const fixture::NodeData& d) {
    Handle fcpl(H5Pcreate(H5P_FILE_CREATE), H5Pclose);
    if (pc.userblock) H5Pset_userblock(fcpl.get(), pc.userblock);
    Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (pc.aligned) H5Pset_alignment(fapl.get(), 1, 64);
    Handle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, fcpl.get(), fapl.get()), H5Fclose);
    ASSERT_TRUE(file.valid());
    Handle g = fixture::create_group(file.get(), "node");
    if (pc.pad_first) {
        const uint8_t pad[2] = {1, 2};
        layouttest::write_stored(g.get(), "pad", H5T_STD_U8LE, H5T_NATIVE_UINT8, pad, 2,
                                 storage::contiguous);
    }
    const field_types ft = types_of(pc.types);
    const hsize_t n = pc.n;
    auto put = [&](const char* name, hid_t file_type, hid_t mem_type, const void* data) {
        layouttest::write_stored(g.get(), name, file_type, mem_type, data, n, pc.layout, path);
    };
    put("p_t", ft.t(), H5T_NATIVE_UINT64, d.t.data());
    put("p_w", ft.w(), H5T_NATIVE_UINT16, d.w.data());
    put("p_y0", ft.y(), H5T_NATIVE_UINT16, d.y0.data());
    put("p_y1", ft.y(), H5T_NATIVE_UINT16, d.y1.data());
    put("p_c", ft.c(), H5T_NATIVE_UINT32, d.c.data());
    put("p_id", ft.id(), H5T_NATIVE_UINT64, d.id.data());
}

haddr_t offset_in_file(const std::string& path, const char* ds) {
    Handle f(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    Handle d(H5Dopen2(f.get(), (std::string("node/") + ds).c_str(), H5P_DEFAULT), H5Dclose);
    return H5Dget_offset(d.get());
}

class LoadPath : public testing::TestWithParam<path_case> {};

TEST_P(LoadPath, GivesTheSameStoreEitherWay) {
    const path_case& pc = GetParam();
    if (!layouttest::storage_available(pc.layout))
        GTEST_SKIP() << layouttest::storage_name(pc.layout) << " is not available in this HDF5";
    const std::string path = fixture::temp_path("paths.h5");
    const fixture::NodeData d = fixture::make_node(pc.n, 7);
    write_case_file(path, pc, d);

    const auto r = loadtest::load_captured(path);

    ASSERT_EQ(r.result, 0) << r.out;
    EXPECT_EQ(r.out,
              "Loading data from " + path + "\nPkts for node: " + std::to_string(pc.n) + "\n");
    ASSERT_EQ(pkt_log.n_nodes_view, 1);
    if (pc.layout == storage::unwritten) {
        fixture::NodeData zeros;
        zeros.t.assign(pc.n, 0);
        zeros.w = zeros.y0 = zeros.y1 = std::vector<uint16_t>(pc.n, 0);
        zeros.c.assign(pc.n, 0);
        zeros.id.assign(pc.n, 0);
        loadtest::expect_slot(0, zeros);
    } else {
        loadtest::expect_slot(0, d);
    }
    const pktlog::node_pkts& s = pkt_log.slots[0];
    EXPECT_TRUE(s.pkt_t_sorted);
    if (pc.n == 0) {
        loadtest::expect_empty_slot(0);
        return;
    }

    // Which arrays show the file itself: the mapping's path in /proc/self/maps.
    const std::string file = std::filesystem::canonical(path).string();
    struct array_seen {
        const char* ds;
        const void* data;
        std::size_t align;
    };
    const array_seen arrays[] = {{"p_t", s.pkt_t.data(), 8},   {"p_w", s.pkt_w.data(), 2},
                                 {"p_y0", s.pkt_y0.data(), 2}, {"p_y1", s.pkt_y1.data(), 2},
                                 {"p_c", s.pkt_c.data(), 4},   {"p_id", s.pkt_id.data(), 8}};
    bool some_unaligned = false, some_aligned = false;
    for (const array_seen& a : arrays) {
        bool want = pc.mapped == expect_map::all;
        if (pc.mapped == expect_map::where_aligned) {
            want = offset_in_file(path, a.ds) % a.align == 0;
            some_unaligned = some_unaligned || !want;
            some_aligned = some_aligned || want;
        }
        EXPECT_EQ(loadtest::mapped_file_of(a.data), want ? file : "") << a.ds;
    }
    if (pc.mapped == expect_map::where_aligned) {
        // Small raw data is packed back to back, so the pad decides the offsets.
        EXPECT_TRUE(some_unaligned && some_aligned) << "the fixture no longer mixes offsets";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Loader, LoadPath,
    testing::Values(
        path_case{"contiguous_native", storage::contiguous, stored_types::native, 600, 0, true,
                  false, expect_map::all},
        path_case{"contiguous_native_user_block", storage::contiguous, stored_types::native,
                  600, 4096, true, false, expect_map::all},
        path_case{"contiguous_native_mixed_offsets", storage::contiguous, stored_types::native, 5,
                  0, false, true, expect_map::where_aligned},
        path_case{"chunked", storage::chunked, stored_types::native, 600, 0, true, false,
                  expect_map::none},
        path_case{"deflate", storage::deflate, stored_types::native, 600, 0, true, false,
                  expect_map::none},
        path_case{"compact", storage::compact, stored_types::native, 600, 0, true, false,
                  expect_map::none},
        path_case{"external_raw_data", storage::external, stored_types::native, 600, 0, true,
                  false, expect_map::none},
        path_case{"contiguous_never_written", storage::unwritten, stored_types::native, 600,
                  4096, true, false, expect_map::none},
        path_case{"big_endian", storage::contiguous, stored_types::big_endian, 600, 0, true,
                  false, expect_map::none},
        path_case{"other_width", storage::contiguous, stored_types::other_width, 600, 0, true,
                  false, expect_map::none},
        path_case{"empty", storage::contiguous, stored_types::native, 0, 0, true, false,
                  expect_map::none}),
    [](const auto& row) { return std::string(row.param.label); });
// clang-format on

// A node group behind an external link lives in another file: its arrays map that file.
TEST(Loader, ExternalLinkMapsTheLinkedFile) {
    const std::string target = fixture::temp_path("linked.h5");
    const std::string path = fixture::temp_path("linking.h5");
    const fixture::NodeData d = fixture::make_node(512, 3);
    fixture::write_log(target, {{"g", d}});
    {
        Handle file = fixture::create_file(path);
        ASSERT_GE(
            H5Lcreate_external(target.c_str(), "/g", file.get(), "a", H5P_DEFAULT, H5P_DEFAULT), 0);
    }

    const auto r = loadtest::load_captured(path);

    ASSERT_EQ(r.result, 0) << r.out;
    loadtest::expect_slot(0, d);
    // 512 elements of 8 bytes: large enough to get an aligned place of their own.
    EXPECT_EQ(loadtest::mapped_file_of(pkt_log.slots[0].pkt_t.data()),
              std::filesystem::canonical(target).string());
}

// The store's reset gives the file's pages back.
TEST(Loader, ResetUnmapsTheFile) {
    const std::string path = fixture::temp_path("reset.h5");
    fixture::write_log(path, {{"a", fixture::make_node(512, 1)}});
    ASSERT_EQ(loadtest::load_captured(path).result, 0);
    const void* t = pkt_log.slots[0].pkt_t.data();
    const std::string file = std::filesystem::canonical(path).string();
    ASSERT_EQ(loadtest::mapped_file_of(t), file);
    pktlog::reset_pkt_log();
    EXPECT_NE(loadtest::mapped_file_of(t), file);
}

// ---- pkt_t_sorted ------------------------------------------------------------------------

struct sorted_case {
    const char* label;
    std::vector<uint64_t> t;
    bool sorted;
};
void PrintTo(const sorted_case& row, std::ostream* os) { *os << row.label; }

class SortedFlag : public testing::TestWithParam<std::tuple<sorted_case, storage>> {};

TEST_P(SortedFlag, SaysWhetherTimesAreNonDecreasing) {
    const auto& [sc, layout] = GetParam();
    const std::string path = fixture::temp_path("sorted.h5");
    fixture::NodeData d = fixture::make_node(sc.t.size());
    d.t = sc.t;
    {
        Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
        H5Pset_alignment(fapl.get(), 1, 64);
        Handle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()), H5Fclose);
        Handle g = fixture::create_group(file.get(), "node");
        layouttest::write_stored(g.get(), "p_t", H5T_STD_U64LE, H5T_NATIVE_UINT64, d.t.data(),
                                 d.t.size(), layout);
        fixture::write_vector(g.get(), "p_w", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.w);
        fixture::write_vector(g.get(), "p_y0", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y0);
        fixture::write_vector(g.get(), "p_y1", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y1);
        fixture::write_vector(g.get(), "p_c", H5T_STD_U32LE, H5T_NATIVE_UINT32, d.c);
        fixture::write_vector(g.get(), "p_id", H5T_STD_U64LE, H5T_NATIVE_UINT64, d.id);
    }

    const auto r = loadtest::load_captured(path);

    ASSERT_EQ(r.result, 0) << r.out;
    loadtest::expect_slot(0, d);
    EXPECT_EQ(pkt_log.slots[0].pkt_t_sorted, sc.sorted);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Loader, SortedFlag,
    testing::Combine(
        testing::Values(sorted_case{"increasing", {1, 2, 3, 1000, 1ull << 40}, true},
                        sorted_case{"equal_times", {7, 7, 7, 7}, true},
                        sorted_case{"equal_then_rising", {0, 0, 5, 5, 6}, true},
                        sorted_case{"one_element", {42}, true},
                        // Nothing out of order: the seek has nothing to skip either.
                        sorted_case{"empty", {}, true},
                        sorted_case{"last_one_earlier", {1, 2, 3, 4, 3}, false},
                        sorted_case{"first_one_later", {9, 2, 3, 4}, false},
                        sorted_case{"decreasing", {5, 4, 3, 2, 1}, false},
                        sorted_case{"off_by_one_at_the_top", {~0ull, ~0ull - 1}, false}),
        testing::Values(storage::contiguous, storage::chunked)),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).label) + "_" +
               layouttest::storage_name(std::get<1>(row.param));
    });
// clang-format on

}  // namespace
