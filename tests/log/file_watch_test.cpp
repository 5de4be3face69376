// The watch on its own: a file opened through HDF5 counts as unchanged until it is cut, written
// or loses its name, and a file HDF5 does not read through POSIX I/O never counts as unchanged.

#include "log/file_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/h5_fixture.h"

namespace {

using fixture::Handle;

struct watch_case {
    const char* label;
    void (*change)(const std::string& path);  // null: left alone
    bool unchanged;
};
void PrintTo(const watch_case& row, std::ostream* os) { *os << row.label; }

void cut_one_byte(const std::string& path) {
    const auto size = static_cast<off_t>(std::filesystem::file_size(path));
    ASSERT_EQ(truncate(path.c_str(), size - 1), 0);
}
void grow_one_byte(const std::string& path) {
    const auto size = static_cast<off_t>(std::filesystem::file_size(path));
    ASSERT_EQ(truncate(path.c_str(), size + 1), 0);
}
// A write that leaves size and contents as they were.
void touch_times(const std::string& path) {
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
}
void unlink_name(const std::string& path) { std::filesystem::remove(path); }
void link_again(const std::string& path) {
    std::filesystem::create_hard_link(path, path + ".link");
}

class FileWatch : public testing::TestWithParam<watch_case> {};

TEST_P(FileWatch, SeesWhatChangedSinceTheFirstSight) {
    const watch_case& wc = GetParam();
    const std::string path = fixture::temp_path("watched.h5");
    fixture::write_log(path, {{"a", fixture::make_node(100, 1)}});
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);

    Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    Handle dset(H5Dopen2(file.get(), "a/p_t", H5P_DEFAULT), H5Dclose);
    ASSERT_TRUE(dset.valid());
    pktlog::file_watch watch;
    const pktlog::file_watch::source root = watch.source_of(file.get());
    ASSERT_GE(root.file, 0);
    ASSERT_TRUE(watch.unchanged(root));
    if (wc.change) wc.change(path);

    // Seen again, through another object of the same file: the record of the first sight holds.
    const pktlog::file_watch::source again = watch.source_of(dset.get());
    EXPECT_EQ(again.file, root.file);
    EXPECT_EQ(watch.unchanged(root), wc.unchanged);
    EXPECT_EQ(watch.unchanged(again), wc.unchanged);
}

INSTANTIATE_TEST_SUITE_P(Loader, FileWatch,
                         testing::Values(watch_case{"left_alone", nullptr, true},
                                         watch_case{"cut_by_one_byte", cut_one_byte, false},
                                         // Still reaches HDF5's end of allocation, but was written.
                                         watch_case{"grown_by_one_byte", grow_one_byte, false},
                                         watch_case{"times_touched", touch_times, false},
                                         watch_case{"name_removed", unlink_name, false},
                                         watch_case{"linked_again", link_again, false}),
                         [](const auto& row) { return std::string(row.param.label); });

// HDF5's in-memory driver holds the file's bytes itself: nothing tells whether they are the
// file's as opened, so the load refuses them rather than trust them.
TEST(FileWatch, FileNotReadThroughPosixIoNeverCountsAsUnchanged) {
    const std::string path = fixture::temp_path("core.h5");
    fixture::write_log(path, {{"a", fixture::make_node(10, 1)}});
    Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    ASSERT_GE(H5Pset_fapl_core(fapl.get(), 1 << 16, 0), 0);
    Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, fapl.get()), H5Fclose);
    ASSERT_TRUE(file.valid());

    pktlog::file_watch watch;
    const pktlog::file_watch::source s = watch.source_of(file.get());
    EXPECT_EQ(s.file, -1);
    EXPECT_FALSE(watch.unchanged(s));
}

}  // namespace
