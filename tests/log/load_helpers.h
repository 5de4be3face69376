#pragma once
// Shared by the loader tests: a load with standard output captured, and slot checks.

#include <hdf5.h>

#include <cstddef>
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

// The six datasets of a node group, in the loader's order.
inline const char* const node_datasets[] = {"p_t", "p_w", "p_y0", "p_y1", "p_c", "p_id"};

// Whether the loader copies the dataset at ds_path ("group/p_w") of file with pread (its bytes
// lie in the file as its store array's) rather than reading it through H5Dread.
bool takes_raw_copy(const std::string& file, const std::string& ds_path);

// What of the file at path this process still holds: open descriptors and mappings of it.
std::vector<std::string> holds_of(const std::string& path);

// Expects slot k to hold exactly d's packets.
void expect_slot(int k, const fixture::NodeData& d);
// Expects slot k to hold nothing: n_pkts 0 and no arrays.
void expect_empty_slot(int k);

}  // namespace loadtest
