#pragma once
// Shared by the loader tests: a load with standard output captured, and slot checks.

#include <string>
#include <vector>

#include "log/pkt_log.h"
#include "tests/support/h5_fixture.h"

namespace loadtest {

struct captured_load {
    int result = 0;
    std::string out;  // everything the load printed on standard output
};

// Empties the store, then runs load_data(path) with fd 1 redirected to a temp file.
captured_load load_captured(const std::string& path);

std::vector<std::string> split_lines(const std::string& s);

// The file whose mapping holds address p, from /proc/self/maps; empty for anonymous memory.
std::string mapped_file_of(const void* p);

// Expects slot k to hold exactly d's packets.
void expect_slot(int k, const fixture::NodeData& d);
// Expects slot k to hold nothing: n_pkts 0 and no arrays.
void expect_empty_slot(int k);

}  // namespace loadtest
