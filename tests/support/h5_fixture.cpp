/*
 * Builds small HDF5 packet-log files and temp paths for tests. make_node produces predictable
 * per-field values, and write_log turns a list of named nodes into a file: create_file, then one
 * create_group per node, then write_node_datasets, which writes six vectors through write_vector
 * and write_dataset. Every HDF5 call goes through check or checked_id, so a failure becomes
 * std::runtime_error instead of a negative id being passed on. Each Handle is given its matching
 * HDF5 close function, and groups and datasets are closed as their scope ends. temp_path shares
 * one per-process folder and one counter across all callers.
 */
#include "tests/support/h5_fixture.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fixture {

namespace {

namespace fs = std::filesystem;

// The folder lives for the process; removed at exit so parallel runs don't pile up files.
// A forked child that exits normally must not remove its parent's folder.
struct TempDir {
    fs::path dir;
    pid_t owner = ::getpid();
    TempDir() {
        // The folder name carries the process id, so test processes running at the same time get
        // separate folders.
        dir = fs::temp_directory_path() / ("pktview-test-" + std::to_string(owner));
        fs::create_directories(dir);
    }
    ~TempDir() {
        if (::getpid() != owner) return;
        std::error_code ec;
        // The error_code overload keeps a failed removal during static destruction from throwing
        // out of a destructor.
        fs::remove_all(dir, ec);
    }
};

// HDF5 calls signal failure with a negative herr_t.
void check(herr_t r, const std::string& what) {
    if (r < 0) throw std::runtime_error("HDF5 fixture: " + what + " failed");
}

hid_t checked_id(hid_t id, const std::string& what) {
    if (id < 0) throw std::runtime_error("HDF5 fixture: " + what + " failed");
    return id;
}

}  // namespace

NodeData make_node(std::size_t n, uint64_t seed) {
    NodeData d;
    for (std::size_t i = 0; i < n; ++i) {
        // Times rise by 10 within a node. Seeds sit 1,000,000 apart, so nodes of fewer than
        // 100,000 packets do not overlap. For example, seed 2 and i 3 give 5,002,000,030.
        d.t.push_back(5'000'000'000ULL + seed * 1'000'000 + i * 10);
        // The uint16_t cast wraps once 100 + seed + i passes 65535.
        d.w.push_back(static_cast<uint16_t>(100 + seed + i));
        d.y0.push_back(static_cast<uint16_t>(2000 + seed + i));
        d.y1.push_back(static_cast<uint16_t>(9000 + seed + i));
        // The top byte is always 0xFF. For example, seed 1 and i 5 give 0xFF010005.
        d.c.push_back(0xFF000000u | static_cast<uint32_t>((seed << 16) + i));
        d.id.push_back(4090 + seed * 100000 + i);
    }
    return d;
}

std::string temp_path(const std::string& file_name) {
    // Both statics are built on the first call. The TempDir destructor runs at exit, and the
    // atomic counter gives concurrent callers distinct prefixes, for example "0-a.h5" and then
    // "1-a.h5".
    static TempDir tmp;
    static std::atomic<unsigned> counter{0};
    return (tmp.dir / (std::to_string(counter++) + "-" + file_name)).string();
}

Handle create_file(const std::string& path) {
    // Track and index creation order so a test can see that the walk ignores it.
    Handle fcpl(checked_id(H5Pcreate(H5P_FILE_CREATE), "H5Pcreate"), H5Pclose);
    check(H5Pset_link_creation_order(fcpl.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED),
          "H5Pset_link_creation_order");
    // H5F_ACC_TRUNC replaces any existing file at path.
    return Handle(checked_id(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, fcpl.get(), H5P_DEFAULT),
                             "H5Fcreate " + path),
                  H5Fclose);
}

Handle create_group(hid_t loc, const std::string& name) {
    return Handle(checked_id(H5Gcreate2(loc, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                             "H5Gcreate2 " + name),
                  H5Gclose);
}

void write_dataset(hid_t loc, const std::string& name, hid_t file_type, hid_t mem_type,
                   const void* data, const std::vector<hsize_t>& dims) {
    // An empty dims gives a scalar space of one point. Otherwise the rank is dims.size().
    Handle space(checked_id(dims.empty() ? H5Screate(H5S_SCALAR)
                                         : H5Screate_simple(static_cast<int>(dims.size()),
                                                            dims.data(), nullptr),
                            "H5Screate " + name),
                 H5Sclose);
    Handle dset(checked_id(H5Dcreate2(loc, name.c_str(), file_type, space.get(), H5P_DEFAULT,
                                      H5P_DEFAULT, H5P_DEFAULT),
                           "H5Dcreate2 " + name),
                H5Dclose);
    // An empty vector (dims {0}) has zero points, so the dataset is created but never written. A
    // null data pointer is handled the same way.
    hssize_t n = H5Sget_simple_extent_npoints(space.get());
    if (data && n > 0)
        check(H5Dwrite(dset.get(), mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data),
              "H5Dwrite " + name);
}

void write_node_datasets(hid_t loc, const NodeData& d) {
    // File types are fixed little-endian whatever the host's order. Memory types are native, and
    // HDF5 converts between them.
    write_vector(loc, "p_t", H5T_STD_U64LE, H5T_NATIVE_UINT64, d.t);
    write_vector(loc, "p_w", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.w);
    write_vector(loc, "p_y0", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y0);
    write_vector(loc, "p_y1", H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y1);
    write_vector(loc, "p_c", H5T_STD_U32LE, H5T_NATIVE_UINT32, d.c);
    write_vector(loc, "p_id", H5T_STD_U64LE, H5T_NATIVE_UINT64, d.id);
}

void write_log(const std::string& path,
               const std::vector<std::pair<std::string, NodeData>>& nodes) {
    Handle file = create_file(path);
    // A repeated node name makes H5Gcreate2 fail and throw. The handles already open are closed as
    // the stack unwinds.
    for (const auto& [name, data] : nodes) {
        Handle g = create_group(file.get(), name);
        write_node_datasets(g.get(), data);
    }
}

}  // namespace fixture
