// Inputs that would hang the load or exhaust the machine are refused with a clear line: paths
// and external-link targets that are not regular files (HDF5 blocks forever opening a FIFO), a
// group that claims more memory than the machine can give, and numbers wider than any real
// type. Types HDF5 converts are accepted, enums included.
//
// The cases that used to hang run in a forked child with an alarm, so a regression fails the
// test instead of stalling the suite.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "log/pkt_log.h"
#include "tests/log/layout_fixture.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using fixture::Handle;
using pktlog::pkt_log;

// A load that hangs is killed after this long; a good one takes milliseconds.
constexpr unsigned hang_guard_s = 10;

// Runs the load of path in a child and checks everything it printed and its result.
void expect_load_in_child(const std::string& path, const std::string& want_out, int want_result,
                          int want_nodes) {
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(
        {
            alarm(hang_guard_s);
            const auto r = loadtest::load_captured(path);
            const bool ok =
                r.out == want_out && r.result == want_result && pkt_log.n_nodes_view == want_nodes;
            if (!ok) std::fprintf(stderr, "result %d, printed:\n%s", r.result, r.out.c_str());
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

std::string make_fifo(const std::string& name) {
    const std::string path = fixture::temp_path(name);
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
}

std::string make_dir(const std::string& name) {
    const std::string path = fixture::temp_path(name);
    std::filesystem::create_directory(path);
    return path;
}

// ---- the chosen path ---------------------------------------------------------------------

struct path_case {
    const char* label;
    std::string (*make)();
};
void PrintTo(const path_case& row, std::ostream* os) { *os << row.label; }

class NotARegularFile : public testing::TestWithParam<path_case> {};

TEST_P(NotARegularFile, IsRefusedBeforeHdf5OpensIt) {
    const std::string path = GetParam().make();
    expect_load_in_child(
        path, "Loading data from " + path + "\nNot a regular file: " + path + "\nHD5 ERROR! -1\n",
        -1, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, NotARegularFile,
    testing::Values(path_case{"fifo", [] { return make_fifo("log.fifo"); }},
                    path_case{"device", [] { return std::string("/dev/null"); }},
                    path_case{"directory", [] { return make_dir("log.dir"); }}),
    [](const auto& row) { return std::string(row.param.label); });

// ---- external links ----------------------------------------------------------------------

enum class link_place { root_member, node_dataset };

struct link_case {
    const char* label;
    link_place place;
    std::string (*make_target)(const std::string& dir);  // returns the link's target text
    bool refused;
};
void PrintTo(const link_case& row, std::ostream* os) { *os << row.label; }

std::string fifo_target(const std::string&) { return make_fifo("target.fifo"); }
std::string dir_target(const std::string&) { return make_dir("target.dir"); }
// A relative target is looked for beside the linking file first.
std::string relative_fifo_target(const std::string& dir) {
    EXPECT_EQ(mkfifo((dir + "/near.fifo").c_str(), 0600), 0);
    return "near.fifo";
}
std::string regular_target(const std::string&) {
    const std::string path = fixture::temp_path("target.h5");
    fixture::write_log(path, {{"g", fixture::make_node(4, 1)}});
    return path;
}

class ExternalLinkTarget : public testing::TestWithParam<link_case> {};

TEST_P(ExternalLinkTarget, ThatIsNotARegularFileCannotBeResolved) {
    const link_case& lc = GetParam();
    const std::string dir = make_dir("links");
    const std::string path = dir + "/log.h5";
    const std::string target = lc.make_target(dir);
    {
        Handle file = fixture::create_file(path);
        if (lc.place == link_place::root_member) {
            ASSERT_GE(
                H5Lcreate_external(target.c_str(), "/g", file.get(), "a", H5P_DEFAULT, H5P_DEFAULT),
                0);
        } else {
            Handle g = fixture::create_group(file.get(), "a");
            const fixture::NodeData d = fixture::make_node(4, 1);
            fixture::write_node_datasets(g.get(), d);
            ASSERT_GE(H5Ldelete(g.get(), "p_t", H5P_DEFAULT), 0);
            ASSERT_GE(H5Lcreate_external(target.c_str(), "/g/p_t", g.get(), "p_t", H5P_DEFAULT,
                                         H5P_DEFAULT),
                      0);
        }
    }

    const std::string head = "Loading data from " + path + "\n";
    if (!lc.refused) {
        expect_load_in_child(path, head + "Pkts for a: 4\n", 0, 1);
    } else if (lc.place == link_place::root_member) {
        expect_load_in_child(path,
                             head +
                                 "Invalid HDF5 file structure - root group must contain only "
                                 "named groups!\nHD5 ERROR! -1\n",
                             -1, 0);
    } else {
        expect_load_in_child(
            path, head + "Invalid node group 'a': dataset p_t cannot be opened\nHD5 ERROR! -1\n",
            -1, 0);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Loader, ExternalLinkTarget,
    testing::Values(
        link_case{"fifo_as_member", link_place::root_member, fifo_target, true},
        link_case{"fifo_as_dataset", link_place::node_dataset, fifo_target, true},
        link_case{"relative_fifo_as_member", link_place::root_member, relative_fifo_target, true},
        link_case{"directory_as_member", link_place::root_member, dir_target, true},
        link_case{"regular_file_as_member", link_place::root_member, regular_target, false},
        link_case{"regular_file_as_dataset", link_place::node_dataset, regular_target, false}),
    [](const auto& row) { return std::string(row.param.label); });
// clang-format on

// ---- external raw data -------------------------------------------------------------------

// A dataset whose raw data lives in a file of its own (H5Pset_external), that file then
// replaced by a FIFO: HDF5 would block opening it on the read.
TEST(Loader, ExternalRawDataInAFifoIsRefused) {
    const std::string path = fixture::temp_path("external.h5");
    const fixture::NodeData d = fixture::make_node(4, 1);
    {
        Handle file = fixture::create_file(path);
        Handle g = fixture::create_group(file.get(), "a");
        fixture::write_node_datasets(g.get(), d);
        ASSERT_GE(H5Ldelete(g.get(), "p_w", H5P_DEFAULT), 0);
        layouttest::write_stored(g.get(), "p_w", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.w.data(), 4,
                                 layouttest::storage::external, path);
    }
    const std::string raw = path + ".p_w.raw";
    ASSERT_TRUE(std::filesystem::remove(raw));
    ASSERT_EQ(mkfifo(raw.c_str(), 0600), 0);

    expect_load_in_child(path,
                         "Loading data from " + path +
                             "\nInvalid node group 'a': dataset p_w keeps its data in " + raw +
                             ", not a regular file\nHD5 ERROR! -1\n",
                         -1, 0);
}

// ---- stored types ------------------------------------------------------------------------

struct element_case {
    const char* label;
    Handle (*make)();     // the stored type of p_w
    const char* refusal;  // the failure line, or null when the type loads
};
void PrintTo(const element_case& row, std::ostream* os) { *os << row.label; }

Handle uint_of_size(std::size_t bytes) {
    Handle t(H5Tcopy(H5T_STD_U64LE), H5Tclose);
    H5Tset_size(t.get(), bytes);
    return t;
}

// h5py stores numpy booleans this way.
Handle bool_enum() {
    Handle t(H5Tenum_create(H5T_NATIVE_INT8), H5Tclose);
    const int8_t f = 0, tr = 1;
    H5Tenum_insert(t.get(), "FALSE", &f);
    H5Tenum_insert(t.get(), "TRUE", &tr);
    return t;
}

Handle u16_enum() {
    Handle t(H5Tenum_create(H5T_STD_U16BE), H5Tclose);
    for (const uint16_t v : {0, 1, 300}) {
        const uint16_t be =
            static_cast<uint16_t>(v << 8 | v >> 8);  // the value in the base's order
        H5Tenum_insert(t.get(), ("v" + std::to_string(v)).c_str(), &be);
    }
    return t;
}

// The values in the type's own bytes, each in the low bytes of its element: written without
// any conversion (HDF5 1.10 mishandles converting into very wide ones).
std::vector<unsigned char> raw_elements(hid_t type, const std::vector<uint16_t>& values) {
    const std::size_t size = H5Tget_size(type);
    const bool big_endian = H5Tget_order(type) == H5T_ORDER_BE;
    std::vector<unsigned char> bytes(values.size() * size, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        unsigned char* e = bytes.data() + i * size;
        e[big_endian ? size - 1 : 0] = static_cast<unsigned char>(values[i]);
        if (size > 1) e[big_endian ? size - 2 : 1] = static_cast<unsigned char>(values[i] >> 8);
    }
    return bytes;
}

class ElementType : public testing::TestWithParam<element_case> {};

TEST_P(ElementType, LoadsWhenHdf5ConvertsIt) {
    const element_case& tc = GetParam();
    const std::string path = fixture::temp_path("types.h5");
    fixture::NodeData d = fixture::make_node(4, 1);
    d.w = {1, 0, 1, 1};  // values every type here holds, booleans included
    {
        Handle file = fixture::create_file(path);
        Handle g = fixture::create_group(file.get(), "a");
        fixture::write_node_datasets(g.get(), d);
        ASSERT_GE(H5Ldelete(g.get(), "p_w", H5P_DEFAULT), 0);
        const Handle type = tc.make();
        const std::vector<unsigned char> raw = raw_elements(type.get(), d.w);
        fixture::write_dataset(g.get(), "p_w", type.get(), type.get(), raw.data(), {4});
    }

    const auto r = loadtest::load_captured(path);

    const std::string head = "Loading data from " + path + "\n";
    if (tc.refusal) {
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.out, head + tc.refusal + "\nHD5 ERROR! -1\n");
        loadtest::expect_empty_slot(0);
    } else {
        ASSERT_EQ(r.result, 0) << r.out;
        EXPECT_EQ(r.out, head + "Pkts for a: 4\n");
        loadtest::expect_slot(0, d);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loader, ElementType,
    testing::Values(
        element_case{"bool_enum", bool_enum, nullptr}, element_case{"u16_enum", u16_enum, nullptr},
        element_case{"int_of_16_bytes", [] { return uint_of_size(16); }, nullptr},
        element_case{"int_of_17_bytes", [] { return uint_of_size(17); },
                     "Invalid node group 'a': dataset p_w holds 17-byte numbers, wider than 16"},
        element_case{"int_of_520_bytes", [] { return uint_of_size(520); },
                     "Invalid node group 'a': dataset p_w holds 520-byte numbers, wider than 16"},
        element_case{"bitfield", [] { return Handle(H5Tcopy(H5T_STD_B16LE), H5Tclose); },
                     "Invalid node group 'a': dataset p_w does not hold integers or floating-point "
                     "numbers"}),
    [](const auto& row) { return std::string(row.param.label); });

// ---- memory ------------------------------------------------------------------------------

std::uint64_t meminfo_kib(const std::string& key) {
    std::ifstream in("/proc/meminfo");
    for (std::string k; in >> k;) {
        std::uint64_t v = 0;
        in >> v;
        if (k == key + ":") return v;
        in.ignore(1 << 10, '\n');
    }
    return 0;
}

// Six never-written datasets of 2^32 - 1 elements: a few KB on disk, 104 GiB in the store.
TEST(Loader, GroupClaimingMoreMemoryThanTheMachineHasIsRefused) {
    const std::uint64_t machine = (meminfo_kib("MemTotal") + meminfo_kib("SwapTotal")) * 1024;
    if (machine > (std::uint64_t{100} << 30)) GTEST_SKIP() << "this machine could hold it";
    const std::string path = fixture::temp_path("claim.h5");
    const fixture::NodeData a = fixture::make_node(4, 1);
    {
        Handle file = fixture::create_file(path);
        Handle ga = fixture::create_group(file.get(), "a");
        fixture::write_node_datasets(ga.get(), a);
        Handle gb = fixture::create_group(file.get(), "big");
        const hsize_t n = (hsize_t{1} << 32) - 1, chunk = 1 << 16;
        Handle s(H5Screate_simple(1, &n, nullptr), H5Sclose);
        Handle p(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
        H5Pset_chunk(p.get(), 1, &chunk);
        for (const char* name : {"p_t", "p_w", "p_y0", "p_y1", "p_c", "p_id"}) {
            Handle d(H5Dcreate2(gb.get(), name, H5T_STD_U64LE, s.get(), H5P_DEFAULT, p.get(),
                                H5P_DEFAULT),
                     H5Dclose);
        }
    }

    const auto r = loadtest::load_captured(path);

    EXPECT_EQ(r.result, -1);
    const auto lines = loadtest::split_lines(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[2], "Pkts for big: 4294967295");
    // Which array no longer fits depends on the machine; on none does the whole group.
    const std::string oom = "Out of memory for node group 'big': 4294967295 packets of dataset ";
    EXPECT_EQ(lines[3].substr(0, oom.size()), oom) << lines[3];
    EXPECT_EQ(lines[4], "HD5 ERROR! -1");
    EXPECT_EQ(pkt_log.n_nodes_view, 1);
    loadtest::expect_slot(0, a);
    loadtest::expect_empty_slot(1);
}

}  // namespace
