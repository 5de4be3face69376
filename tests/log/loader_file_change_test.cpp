// The loaded store after its file changes on disk. Mapped arrays show the file's pages: a
// truncated file must turn them into zeros with one notice, never a crash; a file replaced or
// removed by name leaves the loaded packets as they were.
//
// The SIGBUS cases run in a forked child (death-test style) so the test process keeps its own
// signal state. Under AddressSanitizer the guard replaces ASan's SIGBUS handler like any other
// (ASan lets programs install their own unless ASAN_OPTIONS sets allow_user_segv_handler=0 or
// handle_sigbus=2), and a SIGBUS that is not the guard's goes on to ASan's report.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/pkt_log.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using pktlog::pkt_log;

constexpr char notice[] = "Log file changed on disk: its packets can no longer be read\n";

// Several pages per array, so a truncated file leaves many faults to take.
constexpr std::size_t n_pkts = 3000;

// The child's verdict: prints why it failed, then exits 0 (all good) or 1.
[[noreturn]] void child_exit(bool ok, const std::string& why) {
    if (!ok) std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

template <class T>
T or_of_all(const pktlog::pkt_array<T>& a) {
    T acc = 0;
    for (std::size_t i = 0; i < a.size(); ++i) acc |= a[i];
    return acc;
}

// Loads two nodes of path, checks they are mapped from it; false (and why) otherwise.
bool load_mapped(const std::string& path, std::string& why) {
    const auto r = loadtest::load_captured(path);
    if (r.result != 0 || pkt_log.n_nodes_view != 2) {
        why = "load failed: " + r.out;
        return false;
    }
    const std::string file = std::filesystem::canonical(path).string();
    for (int k = 0; k < 2; ++k) {
        if (loadtest::mapped_file_of(pkt_log.slots[k].pkt_t.data()) != file ||
            loadtest::mapped_file_of(pkt_log.slots[k].pkt_id.data()) != file) {
            why = "arrays are not mapped from the file";
            return false;
        }
    }
    return true;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(LoaderDeathTest, TruncatedFileReadsAsZerosWithOneNotice) {
    const std::string path = fixture::temp_path("truncated.h5");
    fixture::write_log(
        path, {{"a", fixture::make_node(n_pkts, 1)}, {"b", fixture::make_node(n_pkts, 2)}});
    const std::string out_path = fixture::temp_path("notice.txt");
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(
        {
            std::string why;
            if (!load_mapped(path, why)) child_exit(false, why);
            if (truncate(path.c_str(), 0) != 0) child_exit(false, "truncate failed");

            // The notice goes to standard output: catch it in a file.
            std::fflush(stdout);
            const int fd = ::open(out_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0) child_exit(false, "cannot redirect stdout");
            std::uint64_t any = 0;
            for (int k = 0; k < 2; ++k) {
                const pktlog::node_pkts& s = pkt_log.slots[k];
                any |= or_of_all(s.pkt_t) | or_of_all(s.pkt_w) | or_of_all(s.pkt_y0) |
                       or_of_all(s.pkt_y1) | or_of_all(s.pkt_c) | or_of_all(s.pkt_id);
            }
            // Reads after the swap see zeros too, and the store still resets cleanly.
            any |= pkt_log.slots[1].pkt_id[n_pkts - 1];
            pktlog::reset_pkt_log();
            const std::string out = read_file(out_path);
            child_exit(any == 0 && out == notice,
                       "values or-ed " + std::to_string(any) + ", printed '" + out + "'");
        },
        testing::ExitedWithCode(0), "");
}

// A SIGBUS that is not the guard's keeps the action it had before the guard: the default
// (the process dies of it), or under AddressSanitizer its report.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_asan = true;
#else
constexpr bool under_asan = false;
#endif

bool died_as_before(int status) {
    if (under_asan) return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
}

// A fault in a truncated file that the loader never mapped.
void fault_elsewhere(const std::string& scratch) {
    const int fd = ::open(scratch.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    const std::vector<char> page(8192, 1);
    if (fd < 0 || ::write(fd, page.data(), page.size()) != 8192) child_exit(false, "scratch");
    void* p = mmap(nullptr, page.size(), PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED || ftruncate(fd, 0) != 0) child_exit(false, "scratch mapping");
    const volatile char* bytes = static_cast<const volatile char*>(p);
    std::printf("read %d\n", bytes[4096]);
}

void sent_to_self(const std::string&) { kill(getpid(), SIGBUS); }

class OtherSigbus : public testing::TestWithParam<void (*)(const std::string&)> {};

TEST_P(OtherSigbus, KeepsTheEarlierAction) {
    const std::string path = fixture::temp_path("guarded.h5");
    fixture::write_log(
        path, {{"a", fixture::make_node(n_pkts, 1)}, {"b", fixture::make_node(n_pkts, 2)}});
    const std::string scratch = fixture::temp_path("scratch.bin");
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(
        {
            std::string why;
            if (!load_mapped(path, why)) child_exit(false, why);  // the guard is in place
            GetParam()(scratch);
            child_exit(true, "");  // survived: wrong
        },
        died_as_before, under_asan ? "AddressSanitizer" : "");
}

INSTANTIATE_TEST_SUITE_P(LoaderDeathTest, OtherSigbus,
                         testing::Values(fault_elsewhere, sent_to_self), [](const auto& row) {
                             return std::string(row.index == 0 ? "fault_in_another_mapping"
                                                               : "signal_sent");
                         });

// Saving a log usually writes a new file and renames it over the old one, or removes it: the
// mapping keeps the old file's pages, so the store keeps what was loaded.
TEST(Loader, FileReplacedOrRemovedByNameKeepsTheLoadedPackets) {
    const std::string path = fixture::temp_path("replaced.h5");
    const fixture::NodeData a = fixture::make_node(600, 1), b = fixture::make_node(600, 2);
    fixture::write_log(path, {{"a", a}, {"b", b}});
    std::string why;
    ASSERT_TRUE(load_mapped(path, why)) << why;

    const std::string other = fixture::temp_path("replacement.h5");
    fixture::write_log(other, {{"a", fixture::make_node(600, 5)}});
    std::filesystem::rename(other, path);
    loadtest::expect_slot(0, a);
    loadtest::expect_slot(1, b);
    std::filesystem::remove(path);
    loadtest::expect_slot(0, a);
    loadtest::expect_slot(1, b);
}

}  // namespace
