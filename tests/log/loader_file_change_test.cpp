// The loaded store is the viewer's own copy: once the load returns, the process holds no
// descriptor, mapping or lock of the file, so another program may rewrite, truncate, replace or
// remove it (with HDF5 too) while the store keeps exactly what was loaded. While the load runs, a
// file it reads that is cut, written or replaced fails the node group being read, so a load that
// succeeds holds the bytes of the files as they were opened.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "log/pkt_log.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using fixture::Handle;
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

// ---- changed while it loads ------------------------------------------------------------

// A pass-through filter whose first decoding after it is armed changes a file: the loader's own
// H5Dread runs it on the loading thread, after the open and before the group's later reads.
constexpr H5Z_filter_t changing_filter = 300;  // in HDF5's range for testing
std::function<void()> change_on_read;

size_t pass_through(unsigned flags, size_t, const unsigned[], size_t nbytes, size_t*, void**) {
    if ((flags & H5Z_FLAG_REVERSE) && change_on_read) std::exchange(change_on_read, nullptr)();
    return nbytes;
}

bool register_changing_filter() {
    static const H5Z_class2_t cls = {
        H5Z_CLASS_T_VERS, changing_filter, 1,           1, "changes a file while it is read",
        nullptr,          nullptr,         pass_through};
    static const bool registered = H5Zregister(&cls) >= 0;
    return registered;
}

// Where the group read second lives, and which of its datasets the change is made from.
enum class layout {
    in_root,         // b is a group of the root file
    linked_group,    // b is an external link to a group of another file
    linked_dataset,  // b is in the root; its p_c is an external link to another file's dataset
};
// Which file the change hits: the root or the other file of the layout.
enum class target { root, linked };

// p_t chunked through the changing filter, in several chunks so that reads follow the change;
// the others contiguous, copied with pread. p_c may be an external link to linked_p_c:/p_c.
void write_changing_node(hid_t g, const fixture::NodeData& d, const std::string& linked_p_c) {
    const hsize_t n = d.t.size(), chunk = 4096;
    Handle space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    Handle dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    ASSERT_GE(H5Pset_chunk(dcpl.get(), 1, &chunk), 0);
    ASSERT_GE(H5Pset_filter(dcpl.get(), changing_filter, H5Z_FLAG_MANDATORY, 0, nullptr), 0);
    Handle t(H5Dcreate2(g, "p_t", H5T_STD_U64LE, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT),
             H5Dclose);
    ASSERT_GE(H5Dwrite(t.get(), H5T_NATIVE_UINT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, d.t.data()), 0);
    fixture::write_vector(g, "p_w", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.w);
    fixture::write_vector(g, "p_y0", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y0);
    fixture::write_vector(g, "p_y1", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y1);
    if (linked_p_c.empty()) {
        fixture::write_vector(g, "p_c", H5T_STD_U32LE, H5T_NATIVE_UINT32, d.c);
    } else {
        ASSERT_GE(
            H5Lcreate_external(linked_p_c.c_str(), "/p_c", g, "p_c", H5P_DEFAULT, H5P_DEFAULT), 0);
    }
    fixture::write_vector(g, "p_id", H5T_STD_U64LE, H5T_NATIVE_UINT64, d.id);
}

// Root: a (plain, read first) and b, laid out as asked. Returns the other file ("" for in_root).
std::string write_changing_log(const std::string& path, layout l, const fixture::NodeData& a,
                               const fixture::NodeData& b) {
    std::string linked;
    if (l == layout::linked_group) {
        linked = fixture::temp_path("linked_group.h5");
        Handle f = fixture::create_file(linked);
        Handle g = fixture::create_group(f.get(), "g");
        write_changing_node(g.get(), b, "");
    } else if (l == layout::linked_dataset) {
        linked = fixture::temp_path("linked_p_c.h5");
        Handle f = fixture::create_file(linked);
        fixture::write_vector(f.get(), "p_c", H5T_STD_U32LE, H5T_NATIVE_UINT32, b.c);
    }
    Handle file = fixture::create_file(path);
    Handle ga = fixture::create_group(file.get(), "a");
    fixture::write_node_datasets(ga.get(), a);
    if (l == layout::linked_group) {
        EXPECT_GE(
            H5Lcreate_external(linked.c_str(), "/g", file.get(), "b", H5P_DEFAULT, H5P_DEFAULT), 0);
    } else {
        Handle gb = fixture::create_group(file.get(), "b");
        write_changing_node(gb.get(), b, linked);
    }
    return linked;
}

// A log written a while ago: any write during the load gives the file a later time, however
// coarse the file system's clock.
void make_old(const std::string& path) {
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
}

// What a writer does to the file while the loader reads it. POSIX calls only, since the filter
// runs them inside HDF5; spare is another log, written beforehand.
using during_change = void (*)(const std::string& path, const std::string& spare);
void leave_alone(const std::string&, const std::string&) {}
void cut_to_zero(const std::string& path, const std::string&) { truncate_to_zero(path); }
void cut_in_half(const std::string& path, const std::string&) {
    const auto size = static_cast<off_t>(std::filesystem::file_size(path));
    ASSERT_EQ(truncate(path.c_str(), size / 2), 0);
}
void fill_in_place(const std::string& path, const std::string&) { overwrite_in_place(path); }
// The same bytes again: only the file's times tell that it was written.
void rewrite_same_bytes(const std::string& path, const std::string&) {
    write_over(path, file_bytes(path), false);
}
void copy_over(const std::string& path, const std::string& spare) {
    write_over(path, file_bytes(spare), true);
}
void rename_over(const std::string& path, const std::string& spare) {
    std::filesystem::rename(spare, path);
}
void unlink_file(const std::string& path, const std::string&) { std::filesystem::remove(path); }

struct during_case {
    const char* label;
    layout where;
    target hit;
    during_change change;
    const char* fails;  // the dataset the line names; null: the load succeeds
};
void PrintTo(const during_case& row, std::ostream* os) { *os << row.label; }

class FileChangedDuringLoad : public testing::TestWithParam<during_case> {};

TEST_P(FileChangedDuringLoad, FailsTheGroupBeingRead) {
    const during_case& dc = GetParam();
    ASSERT_TRUE(register_changing_filter());
    const std::string path = fixture::temp_path("changing.h5");
    const fixture::NodeData a = fixture::make_node(n_pkts, 1), b = fixture::make_node(n_pkts, 2);
    const std::string linked = write_changing_log(path, dc.where, a, b);
    const std::string changed = dc.hit == target::root ? path : linked;
    const std::string spare = fixture::temp_path("spare.h5");
    fixture::write_log(spare, {{"a", fixture::make_node(n_pkts, 9)}});
    make_old(changed);
    ASSERT_TRUE(loadtest::takes_raw_copy(path, "b/p_w"));

    bool changed_once = false;
    change_on_read = [&] {
        dc.change(changed, spare);
        changed_once = true;
    };
    const auto r = loadtest::load_captured(path);
    change_on_read = nullptr;

    ASSERT_TRUE(changed_once) << "the filter never ran";
    const std::string head = "Loading data from " + path +
                             "\nPkts for a: " + std::to_string(n_pkts) +
                             "\nPkts for b: " + std::to_string(n_pkts) + "\n";
    loadtest::expect_slot(0, a);
    if (!dc.fails) {
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.out, head);
        ASSERT_EQ(pkt_log.n_nodes_view, 2);
        EXPECT_EQ(pkt_log.node_names, (std::vector<std::string>{"a", "b"}));
        loadtest::expect_slot(1, b);
        return;
    }
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.out, head + "Invalid node group 'b': dataset " + dc.fails +
                         " cannot be read\nHD5 ERROR! -1\n");
    EXPECT_EQ(pkt_log.n_nodes_view, 1);
    EXPECT_EQ(pkt_log.node_names, std::vector<std::string>{"a"});
    loadtest::expect_empty_slot(1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Loader, FileChangedDuringLoad,
    testing::Values(
        // The same layouts, left alone, load.
        during_case{"in_root_unchanged", layout::in_root, target::root, leave_alone, nullptr},
        during_case{"linked_group_unchanged", layout::linked_group, target::linked, leave_alone,
                    nullptr},
        during_case{"linked_dataset_unchanged", layout::linked_dataset, target::linked,
                    leave_alone, nullptr},
        during_case{"root_cut_to_zero", layout::in_root, target::root, cut_to_zero, "p_t"},
        during_case{"root_cut_in_half", layout::in_root, target::root, cut_in_half, "p_t"},
        during_case{"root_overwritten_in_place", layout::in_root, target::root, fill_in_place,
                    "p_t"},
        during_case{"root_rewritten_with_the_same_bytes", layout::in_root, target::root,
                    rewrite_same_bytes, "p_t"},
        during_case{"other_log_copied_over_root", layout::in_root, target::root, copy_over,
                    "p_t"},
        // Its bytes stay as they were, but its change time moves as its name goes: no sign
        // tells this from a write.
        during_case{"other_log_renamed_over_root", layout::in_root, target::root, rename_over,
                    "p_t"},
        during_case{"root_removed", layout::in_root, target::root, unlink_file, "p_t"},
        during_case{"linked_group_cut_to_zero", layout::linked_group, target::linked,
                    cut_to_zero, "p_t"},
        during_case{"linked_group_rewritten_with_the_same_bytes", layout::linked_group,
                    target::linked, rewrite_same_bytes, "p_t"},
        during_case{"other_log_renamed_over_linked_group", layout::linked_group, target::linked,
                    rename_over, "p_t"},
        // Its links led to every dataset.
        during_case{"root_of_linked_group_rewritten", layout::linked_group, target::root,
                    rewrite_same_bytes, "p_t"},
        // The datasets before p_c come from the root, which is as it was.
        during_case{"linked_dataset_cut_to_zero", layout::linked_dataset, target::linked,
                    cut_to_zero, "p_c"},
        during_case{"linked_dataset_cut_in_half", layout::linked_dataset, target::linked,
                    cut_in_half, "p_c"},
        during_case{"linked_dataset_overwritten_in_place", layout::linked_dataset,
                    target::linked, fill_in_place, "p_c"},
        during_case{"linked_dataset_rewritten_with_the_same_bytes", layout::linked_dataset,
                    target::linked, rewrite_same_bytes, "p_c"},
        during_case{"root_of_linked_dataset_cut_in_half", layout::linked_dataset, target::root,
                    cut_in_half, "p_t"}),
    [](const auto& row) { return std::string(row.param.label); });
// clang-format on

}  // namespace
