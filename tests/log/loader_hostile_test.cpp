// Inputs that would hang the load are refused with a clear line: paths that are not regular
// files, and any path HDF5 may try for an external link's target, an external raw data file or
// a virtual dataset's source whose open would block (HDF5 blocks forever opening a FIFO).
//
// Each case runs in a forked child with an alarm, so a regression fails the test instead of
// stalling the suite. The same layouts with regular files in place of the FIFOs load.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "log/input_guards.h"
#include "tests/log/hostile_fixture.h"
#include "tests/support/h5_fixture.h"

namespace {

using fixture::Handle;
using hostiletest::env_var;
using hostiletest::expect_load_in_child;
using hostiletest::external_dataset;
using hostiletest::make_dir;
using hostiletest::make_fifo;
using hostiletest::write_log_with_own_p_w;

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

// What a row makes of its layout's one chosen path, after the log is written.
enum class subject { fifo, log, directory };

void make_link_subject(const std::string& path, subject s) {
    switch (s) {
        case subject::fifo:
            EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
            break;
        case subject::log:
            fixture::write_log(path, {{"g", fixture::make_node(4, 1)}});
            break;
        case subject::directory:
            std::filesystem::create_directory(path);
            break;
    }
}

// Where the log is written and loaded from, what its external link names, and the path that
// the row makes a FIFO, a good log or a directory.
struct link_layout {
    std::string write_path;
    std::string load_path;
    std::string target;
    std::string subject_path;
    std::string ext_prefix;  // HDF5_EXT_PREFIX for the load, when not empty
};

link_layout beside_log(const std::string& dir, std::string target, std::string subject_path) {
    return {dir + "/log.h5", dir + "/log.h5", std::move(target), std::move(subject_path), ""};
}

// The target somewhere else, named by its absolute path.
link_layout absolute_target(const std::string& dir) {
    const std::string target = fixture::temp_path("target");
    return beside_log(dir, target, target);
}

// A relative target is looked for beside the linking file.
link_layout relative_target(const std::string& dir) {
    return beside_log(dir, "near.h5", dir + "/near.h5");
}

// The log opened through a symlink in another folder: HDF5 also looks beside the file that the
// symlink resolves to.
link_layout beside_the_real_file(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::create_directory(dir + "/real");
    fs::create_directory(dir + "/other");
    fs::create_symlink("../real/log.h5", dir + "/other/link.h5");
    return {dir + "/real/log.h5", dir + "/other/link.h5", "t.h5", dir + "/real/t.h5", ""};
}

// HDF5 1.10 takes HDF5_EXT_PREFIX literally: there is no folder "${ORIGIN}/sub", so the good
// sub/t.h5 is never opened, and t.h5 beside the log is.
link_layout beside_the_log_under_origin_prefix(const std::string& dir) {
    std::filesystem::create_directory(dir + "/sub");
    make_link_subject(dir + "/sub/t.h5", subject::log);
    link_layout l = beside_log(dir, "t.h5", dir + "/t.h5");
    l.ext_prefix = "${ORIGIN}/sub";
    return l;
}

// An absolute target that is an HDF5 file HDF5 cannot open (its signature is good, its
// superblock is not, as a file a writer holds locked fails to open): HDF5 goes on to the same
// name beside the log.
link_layout after_an_unopenable_file(const std::string& dir) {
    std::filesystem::create_directory(dir + "/elsewhere");
    const std::string first = dir + "/elsewhere/t.h5";
    make_link_subject(first, subject::log);
    std::fstream f(first, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(8);  // the superblock's version, just after the signature
    f.put('\x7f');
    return beside_log(dir, first, dir + "/t.h5");
}

// An absolute target that is a directory: HDF5 skips it and opens the same name beside the log.
link_layout after_a_directory(const std::string& dir) {
    std::filesystem::create_directories(dir + "/elsewhere/t.h5");
    return beside_log(dir, dir + "/elsewhere/t.h5", dir + "/t.h5");
}

struct link_case {
    const char* label;
    link_place place;
    link_layout (*layout)(const std::string& dir);
    subject made;
    bool refused;
};
void PrintTo(const link_case& row, std::ostream* os) { *os << row.label; }

class ExternalLinkTarget : public testing::TestWithParam<link_case> {};

TEST_P(ExternalLinkTarget, IsRefusedWhenAnyPathHdf5MayTryWouldBlock) {
    const link_case& lc = GetParam();
    const link_layout lay = lc.layout(make_dir("links"));
    const fixture::NodeData d = fixture::make_node(4, 1);  // also the target's group g
    {
        Handle file = fixture::create_file(lay.write_path);
        if (lc.place == link_place::root_member) {
            ASSERT_GE(H5Lcreate_external(lay.target.c_str(), "/g", file.get(), "a", H5P_DEFAULT,
                                         H5P_DEFAULT),
                      0);
        } else {
            Handle g = fixture::create_group(file.get(), "a");
            fixture::write_node_datasets(g.get(), d);
            ASSERT_GE(H5Ldelete(g.get(), "p_t", H5P_DEFAULT), 0);
            ASSERT_GE(H5Lcreate_external(lay.target.c_str(), "/g/p_t", g.get(), "p_t", H5P_DEFAULT,
                                         H5P_DEFAULT),
                      0);
        }
    }
    make_link_subject(lay.subject_path, lc.made);
    std::vector<env_var> env;
    if (!lay.ext_prefix.empty()) env.push_back({"HDF5_EXT_PREFIX", lay.ext_prefix});

    const std::string head = "Loading data from " + lay.load_path + "\n";
    if (!lc.refused) {
        expect_load_in_child(lay.load_path, head + "Pkts for a: 4\n", 0, 1, env, &d);
    } else if (lc.place == link_place::root_member) {
        expect_load_in_child(lay.load_path,
                             head +
                                 "Invalid HDF5 file structure - root group must contain only "
                                 "named groups!\nHD5 ERROR! -1\n",
                             -1, 0, env);
    } else {
        expect_load_in_child(
            lay.load_path,
            head + "Invalid node group 'a': dataset p_t cannot be opened\nHD5 ERROR! -1\n", -1, 0,
            env);
    }
}

constexpr auto member = link_place::root_member;
constexpr auto dataset = link_place::node_dataset;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Loader, ExternalLinkTarget,
    testing::Values(
        link_case{"fifo_as_member", member, absolute_target, subject::fifo, true},
        link_case{"fifo_as_dataset", dataset, absolute_target, subject::fifo, true},
        link_case{"relative_fifo_as_member", member, relative_target, subject::fifo, true},
        // HDF5 fails to open a directory, as a missing file.
        link_case{"directory_as_member", member, absolute_target, subject::directory, true},
        link_case{"regular_file_as_member", member, absolute_target, subject::log, false},
        link_case{"regular_file_as_dataset", dataset, absolute_target, subject::log, false},
        link_case{"relative_regular_file_as_member", member, relative_target, subject::log, false},
        link_case{"fifo_beside_the_real_file_as_member", member, beside_the_real_file,
                  subject::fifo, true},
        link_case{"fifo_beside_the_real_file_as_dataset", dataset, beside_the_real_file,
                  subject::fifo, true},
        link_case{"regular_file_beside_the_real_file_as_member", member, beside_the_real_file,
                  subject::log, false},
        link_case{"fifo_beside_the_log_under_origin_prefix", member,
                  beside_the_log_under_origin_prefix, subject::fifo, true},
        link_case{"regular_file_beside_the_log_under_origin_prefix", member,
                  beside_the_log_under_origin_prefix, subject::log, false},
        link_case{"fifo_after_an_unopenable_file_as_member", member, after_an_unopenable_file,
                  subject::fifo, true},
        link_case{"fifo_after_an_unopenable_file_as_dataset", dataset, after_an_unopenable_file,
                  subject::fifo, true},
        link_case{"regular_file_after_an_unopenable_file", member, after_an_unopenable_file,
                  subject::log, false},
        link_case{"fifo_after_a_directory", member, after_a_directory, subject::fifo, true},
        link_case{"regular_file_after_a_directory_as_member", member, after_a_directory,
                  subject::log, false},
        link_case{"regular_file_after_a_directory_as_dataset", dataset, after_a_directory,
                  subject::log, false}),
    [](const auto& row) { return std::string(row.param.label); });
// clang-format on

// The loader's access lists set no external-link prefix of their own; one that is set is
// searched by HDF5, and so looked at too.
class GuardedAccess : public testing::TestWithParam<bool> {};

TEST_P(GuardedAccess, LooksUnderTheListsOwnLinkPrefix) {
    const bool fifo = GetParam();
    const std::string dir = make_dir("prefixed");
    const std::string path = dir + "/log.h5";
    {
        Handle file = fixture::create_file(path);
        ASSERT_GE(H5Lcreate_external("t.h5", "/g", file.get(), "a", H5P_DEFAULT, H5P_DEFAULT), 0);
    }
    std::filesystem::create_directory(dir + "/pre");
    const std::string target = dir + "/pre/t.h5";
    if (fifo) {
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    } else {
        fixture::write_log(target, {{"g", fixture::make_node(4, 1)}});
    }
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(
        {
            alarm(hostiletest::hang_guard_s);
            Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
            const Handle lapl = pktlog::guarded_access(H5P_LINK_ACCESS);
            H5Pset_elink_prefix(lapl.get(), (dir + "/pre").c_str());
            hid_t group = H5I_INVALID_HID;
            H5E_BEGIN_TRY { group = H5Oopen(file.get(), "a", lapl.get()); }
            H5E_END_TRY
            const Handle opened(group, H5Oclose);
            std::_Exit(opened.valid() != fifo ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Loader, GuardedAccess, testing::Values(true, false), [](const auto& row) {
    return std::string(row.param ? "fifo" : "regular_file");
});

// ---- external raw data -------------------------------------------------------------------

// The name that p_w's raw data file has in the log, the path where the row puts that file (a
// FIFO or the values' bytes), and HDF5_EXTFILE_PREFIX for the load.
struct raw_layout {
    std::string name;
    std::string file;  // empty: no file is made
    std::string prefix;
};

raw_layout absolute_raw_name(const std::string& dir) {
    return {dir + "/p_w.raw", dir + "/p_w.raw", ""};
}

// HDF5 opens an absolute name as it stands, whatever the prefix.
raw_layout absolute_raw_name_with_prefix(const std::string& dir) {
    std::filesystem::create_directory(dir + "/elsewhere");
    return {dir + "/p_w.raw", dir + "/p_w.raw", dir + "/elsewhere"};
}

// A relative name under a folder beside the log.
raw_layout relative_raw_name_under_origin_prefix(const std::string& dir) {
    std::filesystem::create_directory(dir + "/raw");
    return {"p_w.raw", dir + "/raw/p_w.raw", "${ORIGIN}/raw"};
}

// No path can be this long: HDF5 fails to open it. The loader must read the name whole to know.
raw_layout raw_name_of_4096_bytes(const std::string&) { return {std::string(4096, 'x'), "", ""}; }

enum class raw_outcome { refused, loads, unreadable };

struct raw_case {
    const char* label;
    raw_layout (*layout)(const std::string& dir);
    raw_outcome outcome;  // refused: the file is a FIFO; loads: it holds p_w's bytes
};
void PrintTo(const raw_case& row, std::ostream* os) { *os << row.label; }

void write_u16_le(const std::string& path, const std::vector<uint16_t>& values) {
    std::ofstream out(path, std::ios::binary);
    for (const uint16_t v : values) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    }
}

class ExternalRawData : public testing::TestWithParam<raw_case> {};

TEST_P(ExternalRawData, InAFileWhoseOpenWouldBlockIsRefused) {
    const raw_case& rc = GetParam();
    const std::string dir = make_dir("raw");
    const std::string path = dir + "/log.h5";
    const raw_layout lay = rc.layout(dir);
    const fixture::NodeData d = fixture::make_node(4, 1);
    ASSERT_NO_FATAL_FAILURE(write_log_with_own_p_w(path, d, [&](hid_t g) {
        external_dataset(g, "p_w", H5T_STD_U16LE, lay.name, d.w.size());
    }));
    if (rc.outcome == raw_outcome::refused) {
        ASSERT_EQ(mkfifo(lay.file.c_str(), 0600), 0);
    } else if (rc.outcome == raw_outcome::loads) {
        write_u16_le(lay.file, d.w);
    }
    std::vector<env_var> env;
    if (!lay.prefix.empty()) env.push_back({"HDF5_EXTFILE_PREFIX", lay.prefix});

    const std::string head = "Loading data from " + path + "\n";
    switch (rc.outcome) {
        case raw_outcome::refused:
            expect_load_in_child(path,
                                 head + "Invalid node group 'a': dataset p_w keeps its data in " +
                                     lay.file + ", not a regular file\nHD5 ERROR! -1\n",
                                 -1, 0, env);
            break;
        case raw_outcome::loads:
            expect_load_in_child(path, head + "Pkts for a: 4\n", 0, 1, env, &d);
            break;
        case raw_outcome::unreadable:
            expect_load_in_child(path,
                                 head +
                                     "Pkts for a: 4\nInvalid node group 'a': dataset p_w cannot "
                                     "be read\nHD5 ERROR! -1\n",
                                 -1, 0, env);
            break;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Loader, ExternalRawData,
    testing::Values(
        raw_case{"fifo", absolute_raw_name, raw_outcome::refused},
        raw_case{"regular_file", absolute_raw_name, raw_outcome::loads},
        raw_case{"absolute_fifo_with_prefix_set", absolute_raw_name_with_prefix,
                 raw_outcome::refused},
        raw_case{"absolute_regular_file_with_prefix_set", absolute_raw_name_with_prefix,
                 raw_outcome::loads},
        raw_case{"fifo_under_origin_prefix", relative_raw_name_under_origin_prefix,
                 raw_outcome::refused},
        raw_case{"regular_file_under_origin_prefix", relative_raw_name_under_origin_prefix,
                 raw_outcome::loads},
        raw_case{"name_of_4096_bytes", raw_name_of_4096_bytes, raw_outcome::unreadable}),
    [](const auto& row) { return std::string(row.param.label); });
// clang-format on

// ---- virtual datasets --------------------------------------------------------------------

// p_w as a virtual dataset of n elements mapped from the dataset source_dataset of the file
// `source` ("." being the log itself). A name numbered with %b maps one source file per block of n
// along an unlimited extent; HDF5 opens those already to size the dataset.
void virtual_dataset(hid_t g, const std::string& source, const char* source_dataset, hsize_t n) {
    const bool numbered = source.find("%b") != std::string::npos;
    const hsize_t none = 0, start = 0, unlimited = H5S_UNLIMITED;
    Handle src_space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    Handle space(
        numbered ? H5Screate_simple(1, &none, &unlimited) : H5Screate_simple(1, &n, nullptr),
        H5Sclose);
    if (numbered) {
        ASSERT_GE(H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, &start, &n, &unlimited, &n), 0);
    }
    Handle dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    ASSERT_GE(
        H5Pset_virtual(dcpl.get(), space.get(), source.c_str(), source_dataset, src_space.get()),
        0);
    Handle d(H5Dcreate2(g, "p_w", H5T_STD_U16LE, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT),
             H5Dclose);
    ASSERT_TRUE(d.valid());
}

// The source file name stored in the log, the path where the row puts that file (a FIFO or a
// file whose /w holds p_w's values), and HDF5_VDS_PREFIX for the load.
struct vds_layout {
    std::string name;
    std::string file;  // empty: the source is the log itself
    std::string prefix;
};

vds_layout source_beside_the_log(const std::string& dir) { return {"src.h5", dir + "/src.h5", ""}; }
vds_layout absolute_source(const std::string& dir) {
    return {dir + "/src.h5", dir + "/src.h5", ""};
}
vds_layout source_under_origin_prefix(const std::string& dir) {
    std::filesystem::create_directory(dir + "/vds");
    return {"src.h5", dir + "/vds/src.h5", "${ORIGIN}/vds"};
}
// Block 0 of src_%b.h5.
vds_layout numbered_source(const std::string& dir) { return {"src_%b.h5", dir + "/src_0.h5", ""}; }
vds_layout source_in_the_log(const std::string&) { return {".", "", ""}; }

struct vds_case {
    const char* label;
    vds_layout (*layout)(const std::string& dir);
    bool fifo;  // the source file is a FIFO, else a good file
};
void PrintTo(const vds_case& row, std::ostream* os) { *os << row.label; }

class VirtualSource : public testing::TestWithParam<vds_case> {};

TEST_P(VirtualSource, ThatWouldBlockIsRefused) {
    const vds_case& vc = GetParam();
    const std::string dir = make_dir("vds");
    const std::string path = dir + "/log.h5";
    const vds_layout lay = vc.layout(dir);
    const fixture::NodeData d = fixture::make_node(4, 1);
    ASSERT_NO_FATAL_FAILURE(write_log_with_own_p_w(path, d, [&](hid_t g) {
        // Every root member is a node group: a source in the log lies inside one.
        const char* source_dataset = lay.file.empty() ? "/a/w_source" : "/w";
        if (lay.file.empty())
            fixture::write_vector(g, "w_source", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.w);
        virtual_dataset(g, lay.name, source_dataset, d.w.size());
    }));
    if (vc.fifo) {
        ASSERT_EQ(mkfifo(lay.file.c_str(), 0600), 0);
    } else if (!lay.file.empty()) {
        Handle source = fixture::create_file(lay.file);
        fixture::write_vector(source.get(), "w", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.w);
    }
    std::vector<env_var> env;
    if (!lay.prefix.empty()) env.push_back({"HDF5_VDS_PREFIX", lay.prefix});

    const std::string head = "Loading data from " + path + "\n";
    if (vc.fifo) {
        expect_load_in_child(path,
                             head + "Invalid node group 'a': dataset p_w keeps its data in " +
                                 lay.file + ", not a regular file\nHD5 ERROR! -1\n",
                             -1, 0, env);
    } else {
        expect_load_in_child(path, head + "Pkts for a: 4\n", 0, 1, env, &d);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loader, VirtualSource,
    testing::Values(vds_case{"fifo_beside_the_log", source_beside_the_log, true},
                    vds_case{"regular_file_beside_the_log", source_beside_the_log, false},
                    vds_case{"absolute_fifo", absolute_source, true},
                    vds_case{"absolute_regular_file", absolute_source, false},
                    vds_case{"fifo_under_origin_prefix", source_under_origin_prefix, true},
                    vds_case{"regular_file_under_origin_prefix", source_under_origin_prefix, false},
                    vds_case{"numbered_fifo", numbered_source, true},
                    vds_case{"numbered_regular_file", numbered_source, false},
                    vds_case{"the_log_itself", source_in_the_log, false}),
    [](const auto& row) { return std::string(row.param.label); });

}  // namespace
