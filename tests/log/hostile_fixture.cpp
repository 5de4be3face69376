/*
 * Supports tests that load malformed or unusual log files. expect_load_in_child runs
 * loadtest::load_captured in a forked gtest death-test child, so a crash, hang or changed
 * environment stays out of the parent, and the parent judges the load by its exit code alone. The
 * other helpers build what those loads read: FIFOs, directories, external-storage datasets, and a
 * log whose p_w is replaced after the standard six datasets are written.
 */
#include "tests/log/hostile_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "log/pkt_log.h"
#include "tests/log/load_helpers.h"

namespace hostiletest {

namespace {

using fixture::Handle;
using pktlog::pkt_log;

// Compares element by element across differing element types, sizes first, so indexing v stays in
// range.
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

}  // namespace

void expect_load_in_child(const std::string& path, const std::string& want_out, int want_result,
                          int want_nodes, const std::vector<env_var>& env,
                          const fixture::NodeData* want_slot0) {
    // The fast style forks and runs the statement in the child directly, instead of re-running the
    // test binary.
    testing::FLAGS_gtest_death_test_style = "fast";
    // The child checks everything itself and exits 0 only on a full match. alarm makes a hung load
    // die by SIGALRM, which ExitedWithCode(0) rejects. _Exit skips destructors and atexit
    // handlers, and the empty pattern accepts whatever the child wrote to stderr.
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

// Indexed by position in loadtest::node_datasets, so k must be 0 to 5: p_t and p_id are 64-bit,
// p_c is 32-bit and the rest are 16-bit.
hid_t node_type(int k) {
    const hid_t types[] = {H5T_STD_U64LE, H5T_STD_U16LE, H5T_STD_U16LE,
                           H5T_STD_U16LE, H5T_STD_U32LE, H5T_STD_U64LE};
    return types[k];
}

void external_dataset(hid_t g, const char* ds, hid_t type, const std::string& name, hsize_t n) {
    Handle space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    Handle dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    // Offset 0 and unlimited size put all the raw data in name, and H5Dwrite is never called to
    // fill it.
    ASSERT_GE(H5Pset_external(dcpl.get(), name.c_str(), 0, H5F_UNLIMITED), 0);
    Handle d(H5Dcreate2(g, ds, type, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT), H5Dclose);
    ASSERT_TRUE(d.valid()) << ds;
}

void write_log_with_own_p_w(const std::string& path, const fixture::NodeData& d,
                            const std::function<void(hid_t group)>& make_p_w) {
    Handle file = fixture::create_file(path);
    Handle g = fixture::create_group(file.get(), "a");
    fixture::write_node_datasets(g.get(), d);
    // The six datasets are written first and p_w is unlinked after, so make_p_w can create its own
    // dataset under the same name.
    ASSERT_GE(H5Ldelete(g.get(), "p_w", H5P_DEFAULT), 0);
    make_p_w(g.get());
}

}  // namespace hostiletest
