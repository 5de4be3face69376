// The loaded store is the viewer's own copy: once the load returns, the process holds no
// descriptor, mapping or lock of the file, so another program may rewrite, truncate, replace or
// remove it (with HDF5 too) while the store keeps exactly what was loaded.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "log/pkt_log.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using pktlog::pkt_log;

// Several pages per array and several copy pieces per node.
constexpr std::size_t n_pkts = 40'000;

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes bytes into the file that is there, keeping its inode, as `cp` over it does.
void write_over(const std::string& path, const std::string& bytes, bool truncate_first) {
    const int fd = ::open(path.c_str(), O_WRONLY | (truncate_first ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

const fixture::NodeData other = fixture::make_node(1000, 9);

void recreate_with_hdf5(const std::string& path) {
    // H5Fcreate with H5F_ACC_TRUNC, as h5py's File(path, "w"): fails while a lock is held.
    fixture::write_log(path, {{"a", other}, {"z", other}});
}
void truncate_to_zero(const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 0), 0); }
void copy_other_over(const std::string& path) {
    const std::string src = fixture::temp_path("other.h5");
    fixture::write_log(src, {{"a", other}, {"b", other}});
    write_over(path, file_bytes(src), true);
}
void overwrite_in_place(const std::string& path) {
    write_over(path, std::string(std::filesystem::file_size(path), '\xff'), false);
}
void rename_other_over(const std::string& path) {
    const std::string src = fixture::temp_path("replacement.h5");
    fixture::write_log(src, {{"a", other}});
    std::filesystem::rename(src, path);
}
void remove_file(const std::string& path) { std::filesystem::remove(path); }

struct change_case {
    const char* label;
    void (*change)(const std::string& path);
};
void PrintTo(const change_case& row, std::ostream* os) { *os << row.label; }

class FileChangedAfterLoad : public testing::TestWithParam<change_case> {};

TEST_P(FileChangedAfterLoad, StoreKeepsWhatWasLoaded) {
    const std::string path = fixture::temp_path("changed.h5");
    const fixture::NodeData a = fixture::make_node(n_pkts, 1), b = fixture::make_node(n_pkts, 2);
    fixture::write_log(path, {{"a", a}, {"b", b}});

    const auto r = loadtest::load_captured(path);
    ASSERT_EQ(r.result, 0) << r.out;
    ASSERT_TRUE(loadtest::takes_raw_copy(path, "a/p_t"));
    EXPECT_EQ(loadtest::holds_of(path), std::vector<std::string>{});

    GetParam().change(path);

    ASSERT_EQ(pkt_log.n_nodes_view, 2);
    EXPECT_EQ(pkt_log.node_names, (std::vector<std::string>{"a", "b"}));
    loadtest::expect_slot(0, a);
    loadtest::expect_slot(1, b);
    EXPECT_TRUE(pkt_log.slots[0].pkt_t_sorted && pkt_log.slots[1].pkt_t_sorted);
}

INSTANTIATE_TEST_SUITE_P(Loader, FileChangedAfterLoad,
                         testing::Values(change_case{"recreated_with_hdf5", recreate_with_hdf5},
                                         change_case{"truncated", truncate_to_zero},
                                         change_case{"other_log_copied_over", copy_other_over},
                                         change_case{"overwritten_in_place", overwrite_in_place},
                                         change_case{"other_log_renamed_over", rename_other_over},
                                         change_case{"removed", remove_file}),
                         [](const auto& row) { return std::string(row.param.label); });

// A failed load lets go of the file too.
TEST(Loader, FailedLoadHoldsNothingOfTheFile) {
    const std::string path = fixture::temp_path("failed.h5");
    {
        fixture::Handle file = fixture::create_file(path);
        fixture::Handle g = fixture::create_group(file.get(), "a");
        fixture::write_node_datasets(g.get(), fixture::make_node(10, 1));
        const std::vector<uint16_t> v(3, 1);
        fixture::write_vector(file.get(), "b", H5T_STD_U16LE, H5T_NATIVE_UINT16, v);
    }
    ASSERT_EQ(loadtest::load_captured(path).result, -1);
    EXPECT_EQ(loadtest::holds_of(path), std::vector<std::string>{});
    recreate_with_hdf5(path);
}

}  // namespace
