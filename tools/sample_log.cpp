/*
 * Writes the sample log as an HDF5 file, one node at a time: each node's packets come from
 * generate_node with a seed of 0x5EED0000 plus its index, go into a group, and fill six
 * one-dimensional datasets. Names and the time range are gathered into `out` as nodes succeed. On
 * the first failing HDF5 step the function returns false and `failed` names that step.
 */
#include "tools/sample_log.h"

#include <hdf5.h>

#include <algorithm>

#include "log/h5_handle.h"
#include "tools/sample_density.h"

namespace sample {

namespace {

using pktlog::h5_handle;

// The file type is also passed as the memory type, so T must match it in size and order. Any
// failing step returns false, and the handles close on return.
template <class T>
bool write_dataset(hid_t group, const char* name, hid_t type, const std::vector<T>& v) {
    const hsize_t n = v.size();
    h5_handle space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    if (!space) return false;
    h5_handle dset(
        H5Dcreate2(group, name, type, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
        H5Dclose);
    return dset && H5Dwrite(dset.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()) >= 0;
}

bool write_node(hid_t file, const char* name, const node_packets& p) {
    h5_handle g(H5Gcreate2(file, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
    // The && chain stops at the first dataset that fails to write.
    return g && write_dataset(g.get(), "p_t", H5T_STD_U64LE, p.t) &&
           write_dataset(g.get(), "p_w", H5T_STD_U16LE, p.w) &&
           write_dataset(g.get(), "p_y0", H5T_STD_U16LE, p.y0) &&
           write_dataset(g.get(), "p_y1", H5T_STD_U16LE, p.y1) &&
           write_dataset(g.get(), "p_c", H5T_STD_U32LE, p.c) &&
           write_dataset(g.get(), "p_id", H5T_STD_U64LE, p.id);
}

}  // namespace

bool write_sample_log(const std::string& path, int nodes, std::uint32_t pkts_per_node,
                      written_log& out, std::string& failed) {
    out = {};
    h5_handle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose);
    if (!file) {
        failed = "create " + path;
        return false;
    }
    // One node is generated and written whole at a time.
    for (int k = 0; k < nodes; ++k) {
        const std::string name = "node_" + std::string(1, static_cast<char>('a' + k));
        const node_packets p =
            generate_node(pkts_per_node, 0x5EED0000 + static_cast<std::uint64_t>(k));
        if (!write_node(file.get(), name.c_str(), p)) {
            failed = "write node " + name + " to " + path;
            return false;
        }
        out.node_names.push_back(name);
        if (!p.t.empty()) {
            out.t_min = k == 0 ? p.t.front() : std::min(out.t_min, p.t.front());
            // Within a node, times are non-decreasing, so front and back are its earliest and
            // latest starts.
            out.t_max = std::max(out.t_max, p.t.back());
        }
    }
    // The handle is released so it is not closed twice. The close result is checked because
    // closing can still fail.
    if (H5Fclose(file.release()) < 0) {
        failed = "finish " + path;
        return false;
    }
    return true;
}

}  // namespace sample
