#pragma once
// Writes a sample packet log at the sample density: node groups "node_a",
// "node_b", ... of n packets each, six contiguous datasets in the store's
// own unsigned little-endian types. The same file for the same arguments.
// Shared by the sample writer and the benchmarks.

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

struct written_log {
    std::vector<std::string> node_names;  // in name order
    std::uint64_t t_min = 0;              // earliest packet start over all nodes
    std::uint64_t t_max = 0;              // latest
};

// False when HDF5 fails; `failed` then says which step (the file, a node).
bool write_sample_log(const std::string& path, int nodes, std::uint32_t pkts_per_node,
                      written_log& out, std::string& failed);

}  // namespace sample
