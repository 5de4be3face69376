#include "bench/log_files.h"

#include <hdf5.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "bench/h5_handle.h"
#include "tools/sample_density.h"

namespace bench {

namespace {

template <class T>
void write_dataset(hid_t group, const char* name, hid_t type, const std::vector<T>& v) {
    const hsize_t n = v.size();
    H5Handle space(H5Screate_simple(1, &n, nullptr), H5Sclose, "H5Screate_simple");
    H5Handle dset(H5Dcreate2(group, name, type, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                  H5Dclose, std::string("H5Dcreate2 ") + name);
    h5_check(H5Dwrite(dset.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()),
             std::string("H5Dwrite ") + name);
}

// The sample writer's nodes and density, at any size: one node is generated
// and written whole (contiguous, native unsigned types) at a time.
void write_log(LogFile& log, int nodes) {
    H5Handle file(H5Fcreate(log.path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose,
                  "H5Fcreate " + log.path);
    for (int k = 0; k < nodes; ++k) {
        const std::string name = "node_" + std::string(1, static_cast<char>('a' + k));
        log.node_names.push_back(name);
        const sample::node_packets p =
            sample::generate_node(log.pkts_per_node, 0x5EED0000 + static_cast<std::uint64_t>(k));
        log.t_min = k == 0 ? p.t.front() : std::min(log.t_min, p.t.front());
        log.t_max = std::max(log.t_max, p.t.back());
        H5Handle group(H5Gcreate2(file.get(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                       H5Gclose, "H5Gcreate2 " + name);
        write_dataset(group.get(), "p_t", H5T_STD_U64LE, p.t);
        write_dataset(group.get(), "p_w", H5T_STD_U16LE, p.w);
        write_dataset(group.get(), "p_y0", H5T_STD_U16LE, p.y0);
        write_dataset(group.get(), "p_y1", H5T_STD_U16LE, p.y1);
        write_dataset(group.get(), "p_c", H5T_STD_U32LE, p.c);
        write_dataset(group.get(), "p_id", H5T_STD_U64LE, p.id);
    }
    log.total_pkts = std::uint64_t{log.pkts_per_node} * static_cast<std::uint64_t>(nodes);
}

// Removes the folder and everything in it when the process exits.
struct TempDir {
    std::string path;
    TempDir() {
        const auto p = std::filesystem::temp_directory_path() /
                       ("pktview-bench-" + std::to_string(getpid()));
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
