// Node groups that break the file format: each fails the load at that group, names the group
// and the dataset, keeps the groups before it and leaves nothing of itself in the store.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "log/pkt_log.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using fixture::Handle;
using pktlog::pkt_log;

// Packets in every well-formed dataset here. The lines "Pkts for a: 4" and "p_t has 4" depend on
// it, and the bad shapes below are built from it.
constexpr std::size_t n_good = 4;  // packets of every well-formed dataset here

// One parameter row. It names the dataset of group b that is replaced and how the replacement is
// written. It also holds the exact failure line the loader must print and whether b's packet count
// is printed first.
struct malformed_case {
    const char* label;
    const char* dataset;  // the dataset that breaks the format (not written normally)
    // Called after the other five datasets of b exist, with b's handle and the row's dataset name.
    // The `nothing` writer adds nothing, so the dataset is simply absent.
    void (*write_bad)(hid_t group, const char* name);
    const char* line;  // the failure line, as printed
    // True only in the unreadable row. That failure comes after the loader has printed b's count,
    // so five lines are expected instead of four.
    bool counted;      // the "Pkts for" line comes before the failure
};
// Test names in ctest show the row label, not the row's bytes.
void PrintTo(const malformed_case& row, std::ostream* os) { *os << row.label; }

// The element count is the product of `dims`, filled with the value 7. For example, {n_good, 2}
// gives 8 values, {} gives 1 and {0} gives none.
void write_u16(hid_t g, const char* name, const std::vector<hsize_t>& dims) {
    hsize_t n = 1;
    for (hsize_t d : dims) n *= d;
    std::vector<uint16_t> v(n, 7);
    fixture::write_dataset(g, name, H5T_STD_U16LE, H5T_NATIVE_UINT16, v.data(), dims);
}

// Leaves the dataset absent, for the "is missing" rows.
void nothing(hid_t, const char*) {}
void two_d(hid_t g, const char* name) { write_u16(g, name, {n_good, 2}); }
void three_d(hid_t g, const char* name) { write_u16(g, name, {n_good, 1, 1}); }
void scalar(hid_t g, const char* name) { write_u16(g, name, {}); }
// `longer` and `shorter` stay one-dimensional but break the equal-length rule against p_t. In the
// shorter_p_t row p_t itself has 2 elements, so the loader reports the next dataset, p_w, as "4
// elements, p_t has 2".
void longer(hid_t g, const char* name) { write_u16(g, name, {1000}); }
void shorter(hid_t g, const char* name) { write_u16(g, name, {2}); }
void empty(hid_t g, const char* name) { write_u16(g, name, {0}); }

// A null dataspace has no extent at all, and the loader reports it as not one-dimensional. Both
// handles close at the end of the function, leaving only the dataset in the file.
void null_space(hid_t g, const char* name) {
    Handle s(H5Screate(H5S_NULL), H5Sclose);
    Handle d(H5Dcreate2(g, name, H5T_STD_U16LE, s.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
             H5Dclose);
}

// File and memory type are the same, so no conversion happens. The buffer is n_good times the
// element size in bytes of 'x'; for the 8-byte string that is 4 × 8 = 32 bytes.
void with_type(hid_t g, const char* name, hid_t type, std::size_t bytes_per_element) {
    std::vector<unsigned char> data(n_good * bytes_per_element, 'x');
    fixture::write_dataset(g, name, type, type, data.data(), {n_good});
}

void fixed_string(hid_t g, const char* name) {
    Handle t(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(t.get(), 8);
    with_type(g, name, t.get(), 8);
}

// Variable-length strings are written from an array of four C string pointers, one per element.
void vl_string(hid_t g, const char* name) {
    Handle t(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(t.get(), H5T_VARIABLE);
    const char* strs[n_good] = {"1", "2", "3", "4"};
    fixture::write_dataset(g, name, t.get(), t.get(), strs, {n_good});
}

// Two uint16 members at offsets 0 and 2 fill the 4-byte compound exactly.
void compound(hid_t g, const char* name) {
    Handle t(H5Tcreate(H5T_COMPOUND, 4), H5Tclose);
    H5Tinsert(t.get(), "a", 0, H5T_NATIVE_UINT16);
    H5Tinsert(t.get(), "b", 2, H5T_NATIVE_UINT16);
    with_type(g, name, t.get(), 4);
}

void opaque(hid_t g, const char* name) {
    Handle t(H5Tcreate(H5T_OPAQUE, 2), H5Tclose);
    with_type(g, name, t.get(), 2);
}

// Each element is an array of two uint16 values, hence 4 bytes per element.
void array_type(hid_t g, const char* name) {
    const hsize_t inner = 2;
    Handle t(H5Tarray_create2(H5T_NATIVE_UINT16, 1, &inner), H5Tclose);
    with_type(g, name, t.get(), 4);
}

// The name resolves to a group, not a dataset, so opening it as a dataset fails.
void group_instead(hid_t g, const char* name) { fixture::create_group(g, name); }

// A soft link whose target path does not exist, so the name cannot be opened as a dataset.
void dangling_link(hid_t g, const char* name) {
    H5Lcreate_soft("/nowhere", g, name, H5P_DEFAULT, H5P_DEFAULT);
}

// 2^32 elements cost nothing on disk while no chunk is ever written.
void too_long(hid_t g, const char* name) {
    // Chunked layout with no chunk written lets the extent reach 2^32 elements while the file
    // stays small. The loader must reject this count before any read.
    const hsize_t dims = hsize_t{1} << 32, chunk = 1 << 16;
    Handle s(H5Screate_simple(1, &dims, nullptr), H5Sclose);
    Handle p(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    H5Pset_chunk(p.get(), 1, &chunk);
    Handle d(H5Dcreate2(g, name, H5T_STD_U64LE, s.get(), H5P_DEFAULT, p.get(), H5P_DEFAULT),
             H5Dclose);
}

// A filter that exists only while the file is written: reading then fails inside HDF5.
constexpr H5Z_filter_t passing_filter_id = 305;
// The filter returns the buffer size unchanged, so the data passes through untouched in both
// directions.
size_t pass_through(unsigned, size_t, const unsigned[], size_t nbytes, size_t*, void**) {
    return nbytes;
}
// The filter is registered, four values are written through it as a mandatory filter, then it is
// unregistered. A later read needs the filter and fails inside HDF5. Shape and type checks still
// pass, so the loader prints b's count before failing.
void unreadable(hid_t g, const char* name) {
    const H5Z_class2_t cls = {H5Z_CLASS_T_VERS, passing_filter_id, 1,       1,
                              "pass",           nullptr,           nullptr, pass_through};
    // Must come before H5Pset_filter and H5Dcreate2, which need the filter to be known.
    H5Zregister(&cls);
    const hsize_t dims = n_good, chunk = n_good;
    Handle s(H5Screate_simple(1, &dims, nullptr), H5Sclose);
    Handle p(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    H5Pset_chunk(p.get(), 1, &chunk);
    H5Pset_filter(p.get(), passing_filter_id, H5Z_FLAG_MANDATORY, 0, nullptr);
    {
        // The inner scope closes the dataset while the filter is still registered, before
        // H5Zunregister runs.
        Handle d(H5Dcreate2(g, name, H5T_STD_U16LE, s.get(), H5P_DEFAULT, p.get(), H5P_DEFAULT),
                 H5Dclose);
        const uint16_t v[n_good] = {1, 2, 3, 4};
        H5Dwrite(d.get(), H5T_NATIVE_UINT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, v);
    }
    H5Zunregister(passing_filter_id);
}

class MalformedNodeGroup : public testing::TestWithParam<malformed_case> {};

// Groups a, b and c are written in that order and only b is malformed. The test checks that a is
// kept, b leaves nothing behind and c is never reached.
TEST_P(MalformedNodeGroup, FailsTheLoadAtThatGroup) {
    const malformed_case& mc = GetParam();
    const std::string path = fixture::temp_path("malformed.h5");
    const fixture::NodeData a = fixture::make_node(n_good, 1);
    {
        Handle file = fixture::create_file(path);
        {
            Handle g = fixture::create_group(file.get(), "a");
            fixture::write_node_datasets(g.get(), a);
        }
        {
            // b: the six datasets with one of them replaced by the bad one.
            Handle g = fixture::create_group(file.get(), "b");
            const fixture::NodeData d = fixture::make_node(n_good, 2);
            const std::string bad = mc.dataset;
            // Skips the row's dataset so `write_bad` can create its own version under that name.
            // Without the skip, the name would already exist when `write_bad` runs.
            auto put = [&](const char* name, hid_t ft, hid_t mt, const auto& v) {
                if (bad != name) fixture::write_vector(g.get(), name, ft, mt, v);
            };
            put("p_t", H5T_STD_U64LE, H5T_NATIVE_UINT64, d.t);
            put("p_w", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.w);
            put("p_y0", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y0);
            put("p_y1", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y1);
            put("p_c", H5T_STD_U32LE, H5T_NATIVE_UINT32, d.c);
            put("p_id", H5T_STD_U64LE, H5T_NATIVE_UINT64, d.id);
            // Runs after the five good datasets. In the "missing" rows the group therefore holds
            // exactly the other five.
            mc.write_bad(g.get(), mc.dataset);
        }
        {
            // A good group after the bad one is never reached.
            Handle g = fixture::create_group(file.get(), "c");
            fixture::write_node_datasets(g.get(), fixture::make_node(n_good, 3));
        }
    }

    const auto r = loadtest::load_captured(path);

    EXPECT_EQ(r.result, -1);
    const auto lines = loadtest::split_lines(r.out);
    // Four lines are expected: the "Loading" header, a's count, the failure line and the HD5
    // error; the counted row adds b's count. ASSERT stops the test here, printing the output,
    // before any line is indexed.
    ASSERT_EQ(lines.size(), mc.counted ? 5u : 4u) << r.out;
    EXPECT_EQ(lines[0], "Loading data from " + path);
    EXPECT_EQ(lines[1], "Pkts for a: 4");
    if (mc.counted) {
        EXPECT_EQ(lines[2], "Pkts for b: 4");
    }
    // The failure line is always second to last, whichever count lines come before it.
    EXPECT_EQ(lines[lines.size() - 2], mc.line);
    EXPECT_EQ(lines.back(), "HD5 ERROR! -1");

    // Only a survives: one node in the count and the view, and the only name is "a". Slot 1, where
    // b would have gone, must be empty, and slot 2 for c is never filled.
    EXPECT_EQ(pkt_log.n_nodes, 1);
    EXPECT_EQ(pkt_log.n_nodes_view, 1);
    EXPECT_EQ(pkt_log.node_names, (std::vector<std::string>{"a"}));
    loadtest::expect_slot(0, a);
    loadtest::expect_empty_slot(1);
    loadtest::expect_empty_slot(2);
}

// The lambda turns each row's label into its test name.
INSTANTIATE_TEST_SUITE_P(
    Loader, MalformedNodeGroup,
    testing::Values(
        malformed_case{"missing_p_t", "p_t", nothing,
                       "Invalid node group 'b': dataset p_t is missing", false},
        malformed_case{"missing_p_y1", "p_y1", nothing,
                       "Invalid node group 'b': dataset p_y1 is missing", false},
        malformed_case{"missing_p_id", "p_id", nothing,
                       "Invalid node group 'b': dataset p_id is missing", false},
        malformed_case{"two_d_p_t", "p_t", two_d,
                       "Invalid node group 'b': dataset p_t is not one-dimensional", false},
        malformed_case{"two_d_p_c", "p_c", two_d,
                       "Invalid node group 'b': dataset p_c is not one-dimensional", false},
        malformed_case{"three_d_p_w", "p_w", three_d,
                       "Invalid node group 'b': dataset p_w is not one-dimensional", false},
        malformed_case{"scalar_p_y0", "p_y0", scalar,
                       "Invalid node group 'b': dataset p_y0 is not one-dimensional", false},
        malformed_case{"null_dataspace_p_t", "p_t", null_space,
                       "Invalid node group 'b': dataset p_t is not one-dimensional", false},
        malformed_case{"longer_p_w", "p_w", longer,
                       "Invalid node group 'b': dataset p_w has 1000 elements, p_t has 4", false},
        malformed_case{"shorter_p_id", "p_id", shorter,
                       "Invalid node group 'b': dataset p_id has 2 elements, p_t has 4", false},
        malformed_case{"shorter_p_t", "p_t", shorter,
                       "Invalid node group 'b': dataset p_w has 4 elements, p_t has 2", false},
        malformed_case{"empty_p_y1", "p_y1", empty,
                       "Invalid node group 'b': dataset p_y1 has 0 elements, p_t has 4", false},
        malformed_case{
            "fixed_string_p_y0", "p_y0", fixed_string,
            "Invalid node group 'b': dataset p_y0 does not hold integers or floating-point numbers",
            false},
        malformed_case{
            "vl_string_p_id", "p_id", vl_string,
            "Invalid node group 'b': dataset p_id does not hold integers or floating-point numbers",
            false},
        malformed_case{
            "compound_p_c", "p_c", compound,
            "Invalid node group 'b': dataset p_c does not hold integers or floating-point numbers",
            false},
        malformed_case{
            "opaque_p_w", "p_w", opaque,
            "Invalid node group 'b': dataset p_w does not hold integers or floating-point numbers",
            false},
        malformed_case{
            "array_type_p_w", "p_w", array_type,
            "Invalid node group 'b': dataset p_w does not hold integers or floating-point numbers",
            false},
        malformed_case{"group_as_p_c", "p_c", group_instead,
                       "Invalid node group 'b': dataset p_c cannot be opened", false},
        malformed_case{"dangling_link_p_t", "p_t", dangling_link,
                       "Invalid node group 'b': dataset p_t cannot be opened", false},
        malformed_case{"p_t_of_2_pow_32", "p_t", too_long,
                       "Invalid node group 'b': dataset p_t has 2^32 or more elements", false},
        malformed_case{"unreadable_p_y0", "p_y0", unreadable,
                       "Invalid node group 'b': dataset p_y0 cannot be read", true}),
    [](const auto& row) { return std::string(row.param.label); });

}  // namespace

// ---- an array that cannot be allocated ---------------------------------------------------

// The address space of a child process is capped, so the 32 GiB p_t array of a node of
// 2^32 - 1 packets (datasets never written: nothing on disk) cannot be mapped.
#if defined(__SANITIZE_ADDRESS__)
TEST(LoaderDeathTest, AllocationFailureFailsTheNodeGroup) {
    // The cap on address space cannot be applied under the address sanitizer, so the test only
    // skips.
    GTEST_SKIP() << "the sanitizer reserves the address space that the cap takes away";
}
#else
// Creates all six datasets as chunked uint8 with n elements and writes no chunk. The loader sees n
// packets per dataset while the file stays small.
void unwritten_node(hid_t g, hsize_t n) {
    const hsize_t chunk = 1 << 16;
    Handle s(H5Screate_simple(1, &n, nullptr), H5Sclose);
    Handle p(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    H5Pset_chunk(p.get(), 1, &chunk);
    for (const char* name : {"p_t", "p_w", "p_y0", "p_y1", "p_c", "p_id"}) {
        Handle d(H5Dcreate2(g, name, H5T_STD_U8LE, s.get(), H5P_DEFAULT, p.get(), H5P_DEFAULT),
                 H5Dclose);
    }
}

// Group a loads normally. Group big then needs memory the capped child cannot get.
TEST(LoaderDeathTest, AllocationFailureFailsTheNodeGroup) {
    const std::string path = fixture::temp_path("huge.h5");
    const fixture::NodeData a = fixture::make_node(n_good, 1);
    {
        Handle file = fixture::create_file(path);
        Handle ga = fixture::create_group(file.get(), "a");
        fixture::write_node_datasets(ga.get(), a);
        Handle gb = fixture::create_group(file.get(), "big");
        // 2^32 - 1 is one below the 2^32 count that too_long shows being rejected. The size check
        // passes and the loader goes on to allocate about 32 GiB for p_t.
        unwritten_node(gb.get(), (hsize_t{1} << 32) - 1);
    }
    // The "fast" style forks the child directly, so the address-space cap lands only in the child
    // and the parent test process is untouched.
    testing::FLAGS_gtest_death_test_style = "fast";
    // In the child, the cap is the current size (first field of /proc/self/statm, in pages, times
    // 4096) plus 512 MiB. That is far below the 8-byte × (2^32 - 1) p_t array. The child checks
    // the result and the store, and prints the output if a check fails. It flushes stderr because
    // std::_Exit does not, then exits with 0 only if every check held.
    EXPECT_EXIT(
        {
            rlimit cap{};
            std::ifstream statm("/proc/self/statm");
            unsigned long pages = 0;
            statm >> pages;
            cap.rlim_cur = cap.rlim_max = pages * 4096ul + (512ul << 20);
            setrlimit(RLIMIT_AS, &cap);
            const auto r = loadtest::load_captured(path);
            const auto lines = loadtest::split_lines(r.out);
            const bool ok = r.result == -1 && lines.size() == 5 &&
                            lines[2] == "Pkts for big: 4294967295" &&
                            lines[3] ==
                                "Out of memory for node group 'big': 4294967295 packets of "
                                "dataset p_t" &&
                            pkt_log.n_nodes_view == 1 && pkt_log.node_names.size() == 1 &&
                            pkt_log.slots[1].n_pkts == 0 && !pkt_log.slots[1].pkt_t.allocated();
            if (!ok) std::fprintf(stderr, "%s", r.out.c_str());
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif
