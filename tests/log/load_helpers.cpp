/*
 * Lets loader tests observe a load from outside. load_captured empties the store, runs
 * pktlog::load_data with descriptor 1 pointed at a temp file, and returns the result together with
 * everything printed. The expect_ helpers then compare pkt_log slots with fixture data.
 * takes_raw_copy asks pktlog::raw_range_of which read path a dataset would take, and holds_of
 * lists what of a file the process still has open or mapped.
 */
#include "tests/log/load_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "log/loader.h"
#include "log/raw_copy.h"

namespace loadtest {

captured_load load_captured(const std::string& path) {
    pktlog::reset_pkt_log();
    const std::string out_path = fixture::temp_path("stdout.txt");
    // Flushed before the switch so output buffered earlier is not captured, and again after the
    // load so everything it printed reaches the file before descriptor 1 is restored.
    std::fflush(stdout);
    const int fd = ::open(out_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    const int saved = ::dup(1);
    if (fd < 0 || saved < 0 || ::dup2(fd, 1) < 0) {
        ADD_FAILURE() << "cannot redirect stdout";
        // A failed redirect yields result 0 and empty output, alongside the recorded failure.
        return {};
    }
    captured_load c;
    c.result = pktlog::load_data(path.c_str());
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);

    std::ifstream in(out_path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    c.out = ss.str();
    return c;
}

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    // getline drops each newline, so "x\ny\n" gives {"x", "y"}; a last line without a newline is
    // still kept.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool takes_raw_copy(const std::string& file, const std::string& ds_path) {
    // With no slash, rfind returns npos, and npos + 1 wraps to 0, so the whole path is the field.
    // "b/p_w" gives p_w, read as 16-bit; p_t and p_id are 64-bit and p_c is 32-bit.
    const std::string field = ds_path.substr(ds_path.rfind('/') + 1);
    const hid_t mem_type = field == "p_t" || field == "p_id" ? H5T_STD_U64LE
                           : field == "p_c"                  ? H5T_STD_U32LE
                                                             : H5T_STD_U16LE;
    fixture::Handle f(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    fixture::Handle d(f ? H5Dopen2(f.get(), ds_path.c_str(), H5P_DEFAULT) : H5I_INVALID_HID,
                      H5Dclose);
    if (!d) {
        ADD_FAILURE() << "cannot open " << ds_path << " of " << file;
        return false;
    }
    fixture::Handle space(H5Dget_space(d.get()), H5Sclose);
    const hssize_t n = H5Sget_simple_extent_npoints(space.get());
    pktlog::raw_range range;
    pktlog::file_watch watch;
    // An empty dataset counts as not copied, and raw_range_of is not asked about it.
    return n > 0 && pktlog::raw_range_of(d.get(), mem_type, static_cast<hsize_t>(n),
                                         watch.source_of(d.get()), range) == pktlog::raw_read::copy;
}

std::vector<std::string> holds_of(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(path, ec);
    std::vector<std::string> holds;
    // Each /proc/self/fd entry is a symlink to what that descriptor has open; an entry whose link
    // cannot be read is skipped.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        const fs::path to = fs::read_symlink(fd.path(), ec);
        if (!ec && to == target) holds.push_back("descriptor " + fd.path().filename().string());
    }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(target.string()) != std::string::npos) holds.push_back("mapping " + line);
    return holds;
}

namespace {
template <class T, class U>
void expect_array(const char* field, const pktlog::pkt_array<T>& a, const std::vector<U>& v) {
    // A failed ASSERT here returns only from expect_array, so expect_slot still checks the
    // remaining arrays.
    ASSERT_EQ(a.size(), v.size()) << field;
    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(a[i], v[i]) << field << "[" << i << "]";
}
}  // namespace

void expect_slot(int k, const fixture::NodeData& d) {
    SCOPED_TRACE("slot " + std::to_string(k));
    const pktlog::node_pkts& s = pktlog::pkt_log.slots[k];
    ASSERT_EQ(s.n_pkts, d.t.size());
    expect_array("pkt_t", s.pkt_t, d.t);
    expect_array("pkt_w", s.pkt_w, d.w);
    expect_array("pkt_y0", s.pkt_y0, d.y0);
    expect_array("pkt_y1", s.pkt_y1, d.y1);
    expect_array("pkt_c", s.pkt_c, d.c);
    expect_array("pkt_id", s.pkt_id, d.id);
}

void expect_empty_slot(int k) {
    SCOPED_TRACE("slot " + std::to_string(k));
    const pktlog::node_pkts& s = pktlog::pkt_log.slots[k];
    // EXPECT rather than ASSERT, so a nonzero count and leftover arrays are both reported.
    EXPECT_EQ(s.n_pkts, 0u);
    EXPECT_FALSE(s.pkt_t.allocated() || s.pkt_w.allocated() || s.pkt_y0.allocated() ||
                 s.pkt_y1.allocated() || s.pkt_c.allocated() || s.pkt_id.allocated());
}

}  // namespace loadtest
