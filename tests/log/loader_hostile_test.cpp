// Inputs that would hang the load or exhaust the machine are refused with a clear line: paths
// that are not regular files, and any path HDF5 may try for an external link's target, an
// external raw data file or a virtual dataset's source that would block its open (HDF5 blocks
// forever opening a FIFO); a group that claims more memory than the machine can give, and
// numbers wider than any real type. Types HDF5 converts are accepted, enums included.
//
// The cases that used to hang run in a forked child with an alarm, so a regression fails the
// test instead of stalling the suite. Their layouts with regular files in place of the FIFOs
// load, from the same child.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "log/pkt_log.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using fixture::Handle;
using pktlog::pkt_log;

// A load that hangs is killed after this long; a good one takes milliseconds.
constexpr unsigned hang_guard_s = 10;

// An environment variable set in the loading child only.
struct env_var {
    const char* name;
    std::string value;
};

template <class T, class U>
bool same_values(const pktlog::pkt_array<T>& a, const std::vector<U>& v) {
    if (a.size() != v.size()) return false;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (a[i] != v[i]) return false;
    return true;
}

// Whether slot k holds exactly d's packets; the child cannot report through gtest.
bool slot_holds(int k, const fixture::NodeData& d) {
    const pktlog::node_pkts& s = pkt_log.slots[k];
    return s.n_pkts == d.t.size() && same_values(s.pkt_t, d.t) && same_values(s.pkt_w, d.w) &&
           same_values(s.pkt_y0, d.y0) && same_values(s.pkt_y1, d.y1) &&
           same_values(s.pkt_c, d.c) && same_values(s.pkt_id, d.id);
}

// Runs the load of path in a child and checks everything it printed, its result, the nodes
// counted and, when given, what slot 0 holds. env is set in the child only. HDF5 reads
// HDF5_EXTFILE_PREFIX and HDF5_VDS_PREFIX once, as the library starts: the child restarts the
// library after setting them, as a viewer started with them would find it.
void expect_load_in_child(const std::string& path, const std::string& want_out, int want_result,
                          int want_nodes, const std::vector<env_var>& env = {},
                          const fixture::NodeData* want_slot0 = nullptr) {
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(
        {
            alarm(hang_guard_s);
            for (const env_var& v : env) setenv(v.name, v.value.c_str(), 1);
            if (!env.empty()) H5close();
            const auto r = loadtest::load_captured(path);
            const bool ok = r.out == want_out && r.result == want_result &&
                            pkt_log.n_nodes_view == want_nodes &&
                            (!want_slot0 || slot_holds(0, *want_slot0));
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

// The six datasets' stored types, in the loader's order (loadtest::node_datasets).
hid_t node_type(int k) {
    const hid_t types[] = {H5T_STD_U64LE, H5T_STD_U16LE, H5T_STD_U16LE,
                           H5T_STD_U16LE, H5T_STD_U32LE, H5T_STD_U64LE};
    return types[k];
}

// A dataset of n elements whose raw data HDF5 keeps in the file `name` (H5Pset_external),
// never written through HDF5: the file is the test's to make, or to leave missing.
void external_dataset(hid_t g, const char* ds, hid_t type, const std::string& name, hsize_t n) {
    Handle space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    Handle dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    ASSERT_GE(H5Pset_external(dcpl.get(), name.c_str(), 0, H5F_UNLIMITED), 0);
    Handle d(H5Dcreate2(g, ds, type, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT),
             H5Dclose);
    ASSERT_TRUE(d.valid()) << ds;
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
            ASSERT_GE(H5Lcreate_external(lay.target.c_str(), "/g/p_t", g.get(), "p_t",
                                         H5P_DEFAULT, H5P_DEFAULT),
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
    {
        Handle file = fixture::create_file(path);
        Handle g = fixture::create_group(file.get(), "a");
        fixture::write_node_datasets(g.get(), d);
        ASSERT_GE(H5Ldelete(g.get(), "p_w", H5P_DEFAULT), 0);
        external_dataset(g.get(), "p_w", H5T_STD_U16LE, lay.name, d.w.size());
    }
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
// `source` ("." being the log itself). A name numbered with %b maps one source file per block of n along an
// unlimited extent; HDF5 opens those already to size the dataset.
void virtual_dataset(hid_t g, const std::string& source, const char* source_dataset, hsize_t n) {
    const bool numbered = source.find("%b") != std::string::npos;
    const hsize_t none = 0, start = 0, unlimited = H5S_UNLIMITED;
    Handle src_space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    Handle space(numbered ? H5Screate_simple(1, &none, &unlimited)
                          : H5Screate_simple(1, &n, nullptr),
                 H5Sclose);
    if (numbered) {
        ASSERT_GE(H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, &start, &n, &unlimited, &n), 0);
    }
    Handle dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    ASSERT_GE(H5Pset_virtual(dcpl.get(), space.get(), source.c_str(), source_dataset,
                             src_space.get()), 0);
    Handle d(H5Dcreate2(g, "p_w", H5T_STD_U16LE, space.get(), H5P_DEFAULT, dcpl.get(),
                        H5P_DEFAULT),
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

vds_layout source_beside_the_log(const std::string& dir) {
    return {"src.h5", dir + "/src.h5", ""};
}
vds_layout absolute_source(const std::string& dir) {
    return {dir + "/src.h5", dir + "/src.h5", ""};
}
vds_layout source_under_origin_prefix(const std::string& dir) {
    std::filesystem::create_directory(dir + "/vds");
    return {"src.h5", dir + "/vds/src.h5", "${ORIGIN}/vds"};
}
// Block 0 of src_%b.h5.
vds_layout numbered_source(const std::string& dir) {
    return {"src_%b.h5", dir + "/src_0.h5", ""};
}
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
    {
        Handle file = fixture::create_file(path);
        Handle g = fixture::create_group(file.get(), "a");
        fixture::write_node_datasets(g.get(), d);
        ASSERT_GE(H5Ldelete(g.get(), "p_w", H5P_DEFAULT), 0);
        // Every root member is a node group: a source in the log lies inside one.
        const char* source_dataset = lay.file.empty() ? "/a/w_source" : "/w";
        if (lay.file.empty())
            fixture::write_vector(g.get(), "w_source", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.w);
        virtual_dataset(g.get(), lay.name, source_dataset, d.w.size());
    }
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
