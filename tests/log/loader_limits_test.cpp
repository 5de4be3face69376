// Inputs that would exhaust the machine or that HDF5 cannot read: a group whose arrays need more
// memory than the machine can give at that moment, numbers wider than any real type, datasets
// whose reads fail. Types HDF5 converts are accepted, enums included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "log/pkt_log.h"
#include "tests/log/hostile_fixture.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using fixture::Handle;
using hostiletest::external_dataset;
using hostiletest::make_dir;
using hostiletest::node_type;
using pktlog::pkt_log;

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
    ASSERT_NO_FATAL_FAILURE(hostiletest::write_log_with_own_p_w(path, d, [&](hid_t g) {
        const Handle type = tc.make();
        const std::vector<unsigned char> raw = raw_elements(type.get(), d.w);
        fixture::write_dataset(g, "p_w", type.get(), type.get(), raw.data(), {4});
    }));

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

// Bytes the machine can give now, read as the loader reads them.
std::optional<std::uint64_t> available_bytes() {
    std::ifstream in("/proc/meminfo");
    std::optional<std::uint64_t> available, swap_free;
    for (std::string key; in >> key;) {
        std::uint64_t kib = 0;
        in >> kib;
        in.ignore(1 << 10, '\n');
        if (key == "MemAvailable:") available = kib * 1024;
        if (key == "SwapFree:") swap_free = kib * 1024;
    }
    if (!available || !swap_free) return std::nullopt;
    return *available + *swap_free;
}

// Bytes a packet takes in the arrays of the datasets up to and including k, in dataset order
// (8, 2, 2, 2, 4 and 8 bytes).
std::uint64_t bytes_through(int k) {
    constexpr std::uint64_t bytes[] = {8, 2, 2, 2, 4, 8};
    std::uint64_t sum = 0;
    for (int i = 0; i <= k; ++i) sum += bytes[i];
    return sum;
}

// The first dataset whose array, with the ones before it, needs more than available bytes for
// n packets.
std::string first_not_fitting(std::uint64_t n, std::uint64_t available) {
    for (int k = 0; k < 6; ++k)
        if (bytes_through(k) * n > available) return loadtest::node_datasets[k];
    return "(none)";
}

// A dataset of n elements never written: a few bytes on disk however many it claims.
void unwritten_dataset(hid_t g, const char* name, hid_t type, hsize_t n) {
    const hsize_t chunk = std::min<hsize_t>(n, 1 << 16);
    Handle s(H5Screate_simple(1, &n, nullptr), H5Sclose);
    Handle p(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    H5Pset_chunk(p.get(), 1, &chunk);
    Handle d(H5Dcreate2(g, name, type, s.get(), H5P_DEFAULT, p.get(), H5P_DEFAULT), H5Dclose);
    ASSERT_TRUE(d.valid()) << name;
}

struct memory_case {
    const char* label;
    int dataset;  // the dataset whose array no longer fits beside the ones before it
};
void PrintTo(const memory_case& row, std::ostream* os) { *os << row.label; }

class GroupLargerThanTheMachine : public testing::TestWithParam<memory_case> {};

// Each array of group "big" fits in what the machine can give, the arrays up to the row's
// dataset do not: n puts that dataset's need halfway across the available memory. p_t keeps its
// data in a missing external file, so a load that let the group through fails on its first read
// instead of filling gigabytes.
TEST_P(GroupLargerThanTheMachine, IsRefusedAtTheFirstDatasetThatDoesNotFit) {
    const int k = GetParam().dataset;
    const std::optional<std::uint64_t> before = available_bytes();
    if (!before) GTEST_SKIP() << "the kernel does not say how much memory is available";
    const std::uint64_t n = 2 * *before / (bytes_through(k - 1) + bytes_through(k));
    if (n >= (std::uint64_t{1} << 32)) GTEST_SKIP() << "this machine holds 2^32 packets of it";
    ASSERT_EQ(first_not_fitting(n, *before), loadtest::node_datasets[k]);
    const std::string dir = make_dir("claim");
    const std::string path = dir + "/claim.h5";
    const fixture::NodeData a = fixture::make_node(4, 1);
    {
        Handle file = fixture::create_file(path);
        Handle ga = fixture::create_group(file.get(), "a");
        fixture::write_node_datasets(ga.get(), a);
        Handle gb = fixture::create_group(file.get(), "big");
        external_dataset(gb.get(), "p_t", node_type(0), dir + "/missing.raw", n);
        for (int i = 1; i < 6; ++i)
            unwritten_dataset(gb.get(), loadtest::node_datasets[i], node_type(i), n);
    }

    const auto r = loadtest::load_captured(path);
    const std::optional<std::uint64_t> after = available_bytes();

    const std::string count = std::to_string(n);
    const auto want = [&](std::uint64_t available) {
        return "Loading data from " + path + "\nPkts for a: 4\nPkts for big: " + count +
               "\nOut of memory for node group 'big': " + count + " packets of dataset " +
               first_not_fitting(n, available) + "\nHD5 ERROR! -1\n";
    };
    // The loader reads the memory between the two readings here; unless the machine's memory
    // moved by a tenth meanwhile, both name the row's dataset.
    EXPECT_TRUE(r.out == want(*before) || (after && r.out == want(*after))) << r.out;
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(pkt_log.n_nodes_view, 1);
    loadtest::expect_slot(0, a);
    loadtest::expect_empty_slot(1);
}

INSTANTIATE_TEST_SUITE_P(Loader, GroupLargerThanTheMachine,
                         testing::Values(memory_case{"at_p_w", 1}, memory_case{"at_p_c", 4},
                                         memory_case{"at_p_id", 5}),
                         [](const auto& row) { return std::string(row.param.label); });

// ---- reads that fail ---------------------------------------------------------------------

struct unreadable_case {
    const char* label;
    int first, second;  // the datasets whose reads fail, in dataset order
};
void PrintTo(const unreadable_case& row, std::ostream* os) { *os << row.label; }

class TwoUnreadableDatasets : public testing::TestWithParam<unreadable_case> {};

// Both keep their data in missing external files: the line names the first, as one read after
// another would.
TEST_P(TwoUnreadableDatasets, FailTheGroupNamingTheFirst) {
    const unreadable_case& uc = GetParam();
    const std::string dir = make_dir("unreadable");
    const std::string path = dir + "/log.h5";
    const fixture::NodeData a = fixture::make_node(4, 1);
    {
        Handle file = fixture::create_file(path);
        Handle ga = fixture::create_group(file.get(), "a");
        fixture::write_node_datasets(ga.get(), a);
        Handle gb = fixture::create_group(file.get(), "b");
        fixture::write_node_datasets(gb.get(), fixture::make_node(4, 2));
        for (const int k : {uc.first, uc.second}) {
            const char* name = loadtest::node_datasets[k];
            ASSERT_GE(H5Ldelete(gb.get(), name, H5P_DEFAULT), 0);
            external_dataset(gb.get(), name, node_type(k), dir + "/" + name + ".missing", 4);
        }
    }

    const auto r = loadtest::load_captured(path);

    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.out, "Loading data from " + path + "\nPkts for a: 4\nPkts for b: 4\n" +
                         "Invalid node group 'b': dataset " + loadtest::node_datasets[uc.first] +
                         " cannot be read\nHD5 ERROR! -1\n");
    EXPECT_EQ(pkt_log.n_nodes_view, 1);
    loadtest::expect_slot(0, a);
    loadtest::expect_empty_slot(1);
}

INSTANTIATE_TEST_SUITE_P(Loader, TwoUnreadableDatasets,
                         testing::Values(unreadable_case{"p_t_and_p_id", 0, 5},
                                         unreadable_case{"p_w_and_p_c", 1, 4},
                                         unreadable_case{"p_y0_and_p_y1", 2, 3}),
                         [](const auto& row) { return std::string(row.param.label); });

}  // namespace
