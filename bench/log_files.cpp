#include "bench/log_files.h"

#include <hdf5.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "bench/h5_handle.h"

namespace bench {

namespace {

// Until the sample writer's density generator exists, a stand-in of the same
// shape: sorted starts with short random gaps, widths of a few hundred units,
// a handful of colours, identifiers below and above 4096, times past 2^31.
// TODO: switch to the shared generator of the sample tool.
struct NodeGenerator {
    std::uint64_t state;
    std::uint64_t t;
    std::uint64_t id = 0;

    explicit NodeGenerator(int node)
        : state(0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(node + 1)),
          t(3'000'000'000ull + 1000ull * static_cast<std::uint64_t>(node)) {}

    std::uint64_t next_random() {  // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    void fill(std::size_t n, std::uint64_t* pt, std::uint16_t* pw, std::uint16_t* py0,
              std::uint16_t* py1, std::uint32_t* pc, std::uint64_t* pid) {
        static constexpr std::uint32_t colours[] = {0xFF1F77B4u, 0xFFFF7F0Eu, 0xFF2CA02Cu,
                                                    0xFFD62728u, 0xC09467BDu, 0x808C564Bu};
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t r = next_random();
            t += 20 + (r & 0x1FF);  // mean gap about 276
            pt[i] = t;
            pw[i] = static_cast<std::uint16_t>(40 + ((r >> 9) & 0xFF));
            const auto y0 = static_cast<std::uint16_t>(500 + ((r >> 17) & 0x3FF));
            py0[i] = y0;
            py1[i] = static_cast<std::uint16_t>(y0 + 2000 + ((r >> 27) & 0xFFF));
            pc[i] = colours[(r >> 39) % std::size(colours)];
            pid[i] = ++id;
        }
    }
};

void write_chunk(hid_t dset, hid_t mem_type, hsize_t offset, hsize_t count, const void* data) {
    H5Handle file_space(H5Dget_space(dset), H5Sclose, "H5Dget_space");
    h5_check(H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, &offset, nullptr, &count, nullptr),
             "H5Sselect_hyperslab");
    H5Handle mem_space(H5Screate_simple(1, &count, nullptr), H5Sclose, "H5Screate_simple");
    h5_check(H5Dwrite(dset, mem_type, mem_space.get(), file_space.get(), H5P_DEFAULT, data),
             "H5Dwrite");
}

void write_log(LogFile& log, int nodes) {
    H5Handle file(H5Fcreate(log.path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose,
                  "H5Fcreate " + log.path);
    const hsize_t n = log.pkts_per_node;
    constexpr std::size_t chunk = std::size_t{1} << 20;
    std::vector<std::uint64_t> t(chunk), id(chunk);
    std::vector<std::uint16_t> w(chunk), y0(chunk), y1(chunk);
    std::vector<std::uint32_t> c(chunk);

    for (int k = 0; k < nodes; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "node%d", k);
        log.node_names.emplace_back(name);
        H5Handle group(H5Gcreate2(file.get(), name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                       H5Gclose, "H5Gcreate2");
        H5Handle space(H5Screate_simple(1, &n, nullptr), H5Sclose, "H5Screate_simple");
        struct Field {
            const char* name;
            hid_t type;
            const void* data;
        };
        const Field fields[] = {{"p_t", H5T_NATIVE_UINT64, t.data()},  {"p_w", H5T_NATIVE_UINT16, w.data()},
                                {"p_y0", H5T_NATIVE_UINT16, y0.data()}, {"p_y1", H5T_NATIVE_UINT16, y1.data()},
                                {"p_c", H5T_NATIVE_UINT32, c.data()},  {"p_id", H5T_NATIVE_UINT64, id.data()}};
        std::vector<H5Handle> dsets;
        for (const Field& f : fields)
            dsets.emplace_back(H5Dcreate2(group.get(), f.name, f.type, space.get(), H5P_DEFAULT,
                                          H5P_DEFAULT, H5P_DEFAULT),
                               H5Dclose, std::string("H5Dcreate2 ") + f.name);

        NodeGenerator gen(k);
        for (hsize_t first = 0; first < n; first += chunk) {
            const hsize_t count = std::min<hsize_t>(chunk, n - first);
            gen.fill(count, t.data(), w.data(), y0.data(), y1.data(), c.data(), id.data());
            if (first == 0) log.t_min = k == 0 ? t[0] : std::min(log.t_min, t[0]);
            for (std::size_t f = 0; f < std::size(fields); ++f)
                write_chunk(dsets[f].get(), fields[f].type, first, count, fields[f].data);
            if (first + count == n) log.t_max = std::max(log.t_max, t[count - 1]);
        }
    }
    log.total_pkts = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(nodes);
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
