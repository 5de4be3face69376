// The loader's two ways into the store: datasets whose bytes in the file are the store's own
// (contiguous, unfiltered, allocated, stored in the memory type, inside the file and HDF5's end
// of allocation) are copied with pread; every other dataset is read with H5Dread. Both must give
// the same lines and store, and the choice must follow the dataset, not the file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// native uses exactly the little-endian widths the store holds. big_endian and other_width need
// conversion, so their rows expect no raw copy.
enum class stored_types { native, big_endian, other_width };
enum class expect_copy { all, none };

// One layout and file setup for the six datasets of group "node", with the path every dataset is
// expected to take.
struct path_case {
    const char* label;
    storage layout;
    stored_types types;
    std::size_t n;
    hsize_t userblock;  // 0: none
    bool aligned;       // allocations aligned to 64 bytes
    bool pad_first;     // a 2-byte dataset first: the six lie at odd offsets
    // Either every dataset takes the raw copy or none does; no row mixes them.
    expect_copy copied;
};
void PrintTo(const path_case& row, std::ostream* os) { *os << row.label; }

// Each file type is fetched by calling a function when the dataset is written. y serves both p_y0
// and p_y1.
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

// The user block goes in the file-creation list. Alignment with threshold 1 applies the 64-byte
// alignment to every allocation. With pad_first, a 2-byte dataset is allocated before the six.
void write_case_file(const std::string& path, const path_case& pc, const fixture::NodeData& d) {
    Handle fcpl(H5Pcreate(H5P_FILE_CREATE), H5Pclose);
    if (pc.userblock) H5Pset_userblock(fcpl.get(), pc.userblock);
    Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (pc.aligned) H5Pset_alignment(fapl.get(), 1, 64);
    Handle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, fcpl.get(), fapl.get()), H5Fclose);
    // An ASSERT in a void helper returns from this helper only; the caller keeps running.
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

class LoadPath : public testing::TestWithParam<path_case> {};

TEST_P(LoadPath, GivesTheSameStoreEitherWay) {
    const path_case& pc = GetParam();
    // Some layouts depend on HDF5 features; rows for a missing one are skipped rather than failed.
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
    // A contiguous dataset that was never written reads back as zeros, so the expected store is
    // all zeros of length n.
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
    // Expected in every row, including the empty one.
    EXPECT_TRUE(s.pkt_t_sorted);
    // With n == 0 the slot must also count as empty. There is nothing to copy, so the per-dataset
    // path check is skipped.
    if (pc.n == 0) {
        loadtest::expect_empty_slot(0);
        return;
    }

    // Which path each dataset takes, so the rows keep covering both.
    for (const char* ds : loadtest::node_datasets)
        EXPECT_EQ(loadtest::takes_raw_copy(path, std::string("node/") + ds),
                  pc.copied == expect_copy::all)
            << ds;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Loader, LoadPath,
    testing::Values(
        path_case{"contiguous_native", storage::contiguous, stored_types::native, 600, 0, true,
                  false, expect_copy::all},
        path_case{"contiguous_native_user_block", storage::contiguous, stored_types::native,
                  600, 4096, true, false, expect_copy::all},
        path_case{"contiguous_native_odd_offsets", storage::contiguous, stored_types::native, 5,
                  0, false, true, expect_copy::all},
        // Many pieces: the copy is spread over the thread pool.
        path_case{"contiguous_native_many_pieces", storage::contiguous, stored_types::native,
                  300'000, 0, false, false, expect_copy::all},
        path_case{"chunked", storage::chunked, stored_types::native, 600, 0, true, false,
                  expect_copy::none},
        path_case{"deflate", storage::deflate, stored_types::native, 600, 0, true, false,
                  expect_copy::none},
        path_case{"compact", storage::compact, stored_types::native, 600, 0, true, false,
                  expect_copy::none},
        path_case{"external_raw_data", storage::external, stored_types::native, 600, 0, true,
                  false, expect_copy::none},
        path_case{"contiguous_never_written", storage::unwritten, stored_types::native, 600,
                  4096, true, false, expect_copy::none},
        path_case{"big_endian", storage::contiguous, stored_types::big_endian, 600, 0, true,
                  false, expect_copy::none},
        path_case{"other_width", storage::contiguous, stored_types::other_width, 600, 0, true,
                  false, expect_copy::none},
        path_case{"empty", storage::contiguous, stored_types::native, 0, 0, true, false,
                  expect_copy::none}),
    [](const auto& row) { return std::string(row.param.label); });
// clang-format on

// A node group behind an external link lives in another file: its bytes are copied from that one.
TEST(Loader, ExternalLinkCopiesFromTheLinkedFile) {
    // The linking file holds only an external link "a" to group g of the target file. The load
    // must give d in slot 0 and copy p_t's bytes from the target file.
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
    EXPECT_TRUE(loadtest::takes_raw_copy(path, "a/p_t"));
    EXPECT_TRUE(loadtest::holds_of(target).empty());
}

// ---- end of allocation ---------------------------------------------------------------------

// A file whose p_t address was changed after writing: HDF5 reads nothing past its end of
// allocation (EOA), even where the file holds bytes there, so the copy path must leave such
// ranges to H5Dread, and the store holds what H5Dread gives.
struct eoa_case {
    const char* label;
    hsize_t userblock;
    // The inside case points p_t at p_id's bytes, which lie within the EOA. The past case points
    // it at a copy of p_t's bytes appended beyond the EOA.
    bool past_eoa;        // p_t points at p_t's bytes appended after the EOA; else at p_id's
    std::uint64_t shift;  // bytes past the EOA (an odd one too)
};
void PrintTo(const eoa_case& row, std::ostream* os) { *os << row.label; }

// Reads the whole file as raw bytes.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes v little-endian, 8 bytes from offset `at`, overwriting what is there.
void put_u64(std::string& bytes, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

class EndOfAllocation : public testing::TestWithParam<eoa_case> {};

TEST_P(EndOfAllocation, LoadsWhatHdf5Reads) {
    const eoa_case& ec = GetParam();
    const std::string path = fixture::temp_path("eoa.h5");
    const std::size_t n = 600;
    const fixture::NodeData d = fixture::make_node(n, 5);
    // A contiguous, native, aligned file, so before patching p_t is in the copy path's reach.
    write_case_file(path,
                    {"", storage::contiguous, stored_types::native, n, ec.userblock, true, false,
                     expect_copy::all},
                    d);
    haddr_t t_at = 0, id_at = 0, eoa = 0;
    {
        Handle f(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
        Handle t(H5Dopen2(f.get(), "node/p_t", H5P_DEFAULT), H5Dclose);
        Handle id(H5Dopen2(f.get(), "node/p_id", H5P_DEFAULT), H5Dclose);
        t_at = H5Dget_offset(t.get());
        id_at = H5Dget_offset(id.get());
        ASSERT_GE(H5Fget_eoa(f.get(), &eoa), 0);
    }
    std::string bytes = file_bytes(path);
    // The appended bytes must lie past the EOA; this only holds if the file ends exactly there.
    ASSERT_EQ(bytes.size(), eoa) << "the fixture's file should end at its EOA";

    // The layout message holds p_t's address (relative to the user block) and size.
    std::string layout(16, '\0');
    // Addresses are stored relative to the user block. For example, with a 4096-byte user block,
    // p_t at file offset 8192 is stored as 4096.
    put_u64(layout, 0, t_at - ec.userblock);
    // The size is 600 × 8 = 4800 bytes. Matching address and size together must find a single
    // spot, so the patch cannot hit another field.
    put_u64(layout, 8, n * 8);
    const auto at = bytes.find(layout);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(layout, at + 1), std::string::npos) << "address not unique";

    // p_id also holds 600 8-byte values, so pointing p_t at p_id's 4800 bytes stays inside the
    // EOA.
    std::uint64_t new_at = id_at;
    if (ec.past_eoa) {
        // The file is padded with zeros up to EOA + shift, then p_t's bytes are appended in memory
        // order. For example, shift 3 puts them 3 bytes past the EOA.
        new_at = eoa + ec.shift;
        bytes.resize(new_at, '\0');
        bytes.append(reinterpret_cast<const char*>(d.t.data()), n * 8);
    }
    // The patched address is again stored relative to the user block, then the whole file is
    // rewritten.
    put_u64(bytes, at, new_at - ec.userblock);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    // What H5Dread itself makes of the file.
    std::vector<std::uint64_t> hdf5_t(n);
    // Starts at -1. H5E_BEGIN_TRY keeps HDF5 from printing its error stack if the read fails.
    herr_t read = -1;
    {
        Handle f(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
        Handle t(H5Dopen2(f.get(), "node/p_t", H5P_DEFAULT), H5Dclose);
        H5E_BEGIN_TRY {
            read =
                H5Dread(t.get(), H5T_NATIVE_UINT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, hdf5_t.data());
        }
        H5E_END_TRY
    }
    // Past the EOA, HDF5 1.10.8 reads zeros at the EOA itself and refuses further on; the
    // appended bytes are never read.
    if (!ec.past_eoa) {
        EXPECT_GE(read, 0);
    }
    // Either way p_t no longer reads as the original times: the inside case gives p_id's values,
    // and the past case gives zeros or no read.
    EXPECT_NE(hdf5_t, d.t);

    const auto r = loadtest::load_captured(path);

    const std::string head = "Loading data from " + path + "\nPkts for node: 600\n";
    // The raw copy may only be chosen when the patched range lies inside the EOA.
    EXPECT_EQ(loadtest::takes_raw_copy(path, "node/p_t"), !ec.past_eoa);
    // The loader must follow H5Dread. If H5Dread fails, the loader prints "cannot be read" and
    // leaves the slot empty; otherwise the store holds exactly what H5Dread returned.
    if (read < 0) {
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.out, head +
                             "Invalid node group 'node': dataset p_t cannot be read\n"
                             "HD5 ERROR! -1\n");
        loadtest::expect_empty_slot(0);
    } else {
        ASSERT_EQ(r.result, 0) << r.out;
        EXPECT_EQ(r.out, head);
        fixture::NodeData as_read = d;
        as_read.t = hdf5_t;
        loadtest::expect_slot(0, as_read);
        if (!ec.past_eoa) {
            EXPECT_EQ(hdf5_t, d.id);
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Loader, EndOfAllocation,
    testing::Values(eoa_case{"inside", 0, false, 0},
                    eoa_case{"inside_user_block", 4096, false, 0},
                    eoa_case{"past", 0, true, 0},
                    eoa_case{"past_odd_offset", 0, true, 1},
                    eoa_case{"past_user_block", 4096, true, 0},
                    eoa_case{"past_user_block_odd_offset", 4096, true, 3}),
    [](const auto& row) { return std::string(row.param.label); });
// clang-format on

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
    // The other five datasets are generated at the row's length, then the times are replaced by
    // the row's.
    fixture::NodeData d = fixture::make_node(sc.t.size());
    d.t = sc.t;
    {
        Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
        H5Pset_alignment(fapl.get(), 1, 64);
        Handle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()), H5Fclose);
        Handle g = fixture::create_group(file.get(), "node");
        // Only p_t takes the row's layout, so the flag is checked for both the contiguous and the
        // chunked read of the times.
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
    // The flag is set when each time is at least the one before it. Equal neighbours, a single
    // element and no elements all count as sorted.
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
        // The test name joins the row label and the storage name, for example
        // "increasing_chunked".
        return std::string(std::get<0>(row.param).label) + "_" +
               layouttest::storage_name(std::get<1>(row.param));
    });
// clang-format on

}  // namespace
