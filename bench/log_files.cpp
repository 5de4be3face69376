/*
 * Writes the benchmark logs with the sample writer and caches each one by its (nodes, packets per
 * node) pair, so a size is generated at most once per process. Every file goes into one temporary
 * folder named after the process id; that folder is held by a function-local static whose
 * destructor deletes it, with the logs, at exit.
 */
#include "bench/log_files.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "tools/sample_log.h"

namespace bench {

namespace {

// The sample writer's nodes and density, at any size.
void write_log(LogFile& log, int nodes) {
    sample::written_log written;
    std::string failed;
    // On failure the writer leaves a description in `failed`, which is thrown after "cannot ".
    if (!sample::write_sample_log(log.path, nodes, log.pkts_per_node, written, failed))
        throw std::runtime_error("cannot " + failed);
    log.node_names = std::move(written.node_names);
    log.t_min = written.t_min;
    log.t_max = written.t_max;
    // Widened before multiplying so the product cannot wrap in 32 bits; for example, 3 nodes of
    // 10,000,000 give 30,000,000.
    log.total_pkts = std::uint64_t{log.pkts_per_node} * static_cast<std::uint64_t>(nodes);
}

// Removes the folder and everything in it when the process exits.
struct TempDir {
    std::string path;
    TempDir() {
        const auto p =
            std::filesystem::temp_directory_path() / ("pktview-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        path = p.string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::string& bench_temp_dir() {
    static TempDir dir;
    return dir.path;
}

const LogFile& generated_log(int nodes, std::uint32_t pkts_per_node) {
    static std::map<std::pair<int, std::uint32_t>, std::unique_ptr<LogFile>> cache;
    // operator[] inserts an empty pointer on first lookup; if write_log throws, the slot stays
    // null and the next call writes the log again.
    auto& slot = cache[{nodes, pkts_per_node}];
    if (!slot) {
        auto log = std::make_unique<LogFile>();
        log->path = bench_temp_dir() + "/log_" + std::to_string(nodes) + "x" +
                    std::to_string(pkts_per_node) + ".h5";
        log->pkts_per_node = pkts_per_node;
        write_log(*log, nodes);
        slot = std::move(log);
    }
    return *slot;
}

}  // namespace bench
