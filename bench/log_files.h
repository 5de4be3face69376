#pragma once
// Large packet logs for the benchmarks, generated on first use into a
// per-process temporary folder, kept for the rest of the run and removed at
// exit.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct LogFile {
    std::string path;
    std::vector<std::string> node_names;  // the root group's members, in name order
    std::uint32_t pkts_per_node = 0;
    std::uint64_t total_pkts = 0;
    std::uint64_t t_min = 0;  // earliest packet start over all nodes
    std::uint64_t t_max = 0;  // latest packet start over all nodes
};

// The log of `nodes` node groups of `pkts_per_node` packets each, at the
// sample log's density (sorted times, contiguous datasets in their natural
// unsigned types; the nodes of tools/write_sample_log). Generated once per
// process.
const LogFile& generated_log(int nodes, std::uint32_t pkts_per_node);

// The folder the generated logs live in (created on first use).
const std::string& bench_temp_dir();

}  // namespace bench
