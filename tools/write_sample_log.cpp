// write_sample_log OUT.h5 [packets_per_node]
// Writes a sample packet log of three nodes for trying the viewer: sorted times past 2^32,
// several frame colours, identifiers below and above 4096. The same output for the same count.

#include <hdf5.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "log/h5_handle.h"
#include "tools/sample_density.h"

namespace {

using pktlog::h5_handle;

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

bool write_node(hid_t file, const char* name, const sample::node_packets& p) {
    h5_handle g(H5Gcreate2(file, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
    return g && write_dataset(g.get(), "p_t", H5T_STD_U64LE, p.t) &&
           write_dataset(g.get(), "p_w", H5T_STD_U16LE, p.w) &&
           write_dataset(g.get(), "p_y0", H5T_STD_U16LE, p.y0) &&
           write_dataset(g.get(), "p_y1", H5T_STD_U16LE, p.y1) &&
           write_dataset(g.get(), "p_c", H5T_STD_U32LE, p.c) &&
           write_dataset(g.get(), "p_id", H5T_STD_U64LE, p.id);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUT.h5 [packets_per_node]\n", argv[0]);
        return 2;
    }
    std::uint32_t n = sample::default_pkts_per_node;
    if (argc == 3) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long v = std::strtoull(argv[2], &end, 10);
        if (errno != 0 || *end != '\0' || end == argv[2] || v == 0 || v > UINT32_MAX) {
            std::fprintf(stderr, "packets_per_node must be a number from 1 to %u\n", UINT32_MAX);
            return 2;
        }
        n = static_cast<std::uint32_t>(v);
    }

    h5_handle file(H5Fcreate(argv[1], H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose);
    if (!file) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const char* const names[] = {"node_a", "node_b", "node_c"};
    for (std::uint64_t k = 0; k < 3; ++k) {
        const sample::node_packets p = sample::generate_node(n, 0x5EED0000 + k);
        if (!write_node(file.get(), names[k], p)) {
            std::fprintf(stderr, "cannot write node %s to %s\n", names[k], argv[1]);
            return 1;
        }
    }
    if (H5Fclose(file.release()) < 0) {
        std::fprintf(stderr, "cannot finish %s\n", argv[1]);
        return 1;
    }
    std::printf("Wrote %u packets per node for 3 nodes to %s\n", n, argv[1]);
    return 0;
}
