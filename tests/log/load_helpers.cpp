#include "tests/log/load_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "log/loader.h"

namespace loadtest {

captured_load load_captured(const std::string& path) {
    pktlog::reset_pkt_log();
    const std::string out_path = fixture::temp_path("stdout.txt");
    std::fflush(stdout);
    const int fd = ::open(out_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    const int saved = ::dup(1);
    if (fd < 0 || saved < 0 || ::dup2(fd, 1) < 0) {
        ADD_FAILURE() << "cannot redirect stdout";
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
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string mapped_file_of(const void* p) {
    const auto addr = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream maps("/proc/self/maps");
    // start-end perms offset dev inode [path]
    for (std::string line; std::getline(maps, line);) {
        std::istringstream in(line);
        std::string range, perms, offset, dev, path;
        unsigned long inode = 0;
        in >> range >> perms >> offset >> dev >> inode;
        std::getline(in >> std::ws, path);
        const auto dash = range.find('-');
        const std::uintptr_t lo = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uintptr_t hi = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (addr >= lo && addr < hi) return inode == 0 ? std::string() : path;
    }
    return {};
}

namespace {
template <class T, class U>
void expect_array(const char* field, const pktlog::pkt_array<T>& a, const std::vector<U>& v) {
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
    EXPECT_EQ(s.n_pkts, 0u);
    EXPECT_FALSE(s.pkt_t.allocated() || s.pkt_w.allocated() || s.pkt_y0.allocated() ||
                 s.pkt_y1.allocated() || s.pkt_c.allocated() || s.pkt_id.allocated());
}

}  // namespace loadtest
