/*
 * Reads each node's six datasets whole with H5Dread, and a callback picks each destination: fresh
 * malloc'd memory sized from the dataset's extent, or a buffer allocated beforehand. ReadBuffers
 * owns every pointer it adopts and frees them with free on release, destruction or move
 * assignment. Buffers are stored node by node, six fields each, so at(k, f) is index k * 6 + f.
 */
#include "bench/reference_reads.h"

#include <hdf5.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "bench/h5_handle.h"

namespace bench {

namespace {

struct Field {
    const char* name;
    // `size` is the byte width of the memory type, and every buffer is sized as size times the
    // element count.
    hid_t (*mem_type)();  // the H5T_* constants are run-time values
    std::size_t size;
};
const Field fields[6] = {
    {"p_t", [] { return H5T_STD_U64LE; }, 8},  {"p_w", [] { return H5T_STD_U16LE; }, 2},
    {"p_y0", [] { return H5T_STD_U16LE; }, 2}, {"p_y1", [] { return H5T_STD_U16LE; }, 2},
    {"p_c", [] { return H5T_STD_U32LE; }, 4},  {"p_id", [] { return H5T_STD_U64LE; }, 8},
};

// Opens the file and every dataset, sizes each read from the dataset's own
// extent (as the loader must) and reads it whole into buf(node, field, n).
template <class BufferFor>
void read_log(const LogFile& log, BufferFor buf) {
    H5Handle file(H5Fopen(log.path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose,
                  "H5Fopen " + log.path);
    for (std::size_t k = 0; k < log.node_names.size(); ++k) {
        for (std::size_t f = 0; f < 6; ++f) {
            const std::string path = log.node_names[k] + "/" + fields[f].name;
            H5Handle dset(H5Dopen2(file.get(), path.c_str(), H5P_DEFAULT), H5Dclose, "H5Dopen2 " + path);
            H5Handle space(H5Dget_space(dset.get()), H5Sclose, "H5Dget_space " + path);
            hsize_t n = 0;
            // The call returns the rank, or a negative value on failure; either way, anything but
            // 1 throws before n is used.
            if (H5Sget_simple_extent_dims(space.get(), &n, nullptr) != 1)
                throw std::runtime_error("not one-dimensional: " + path);
            H5Handle mem(H5Screate_simple(1, &n, nullptr), H5Sclose, "H5Screate_simple");
            // Memory and file spaces both cover all n elements, so the whole dataset is read,
            // converted to the memory type if stored differently.
            h5_check(H5Dread(dset.get(), fields[f].mem_type(), mem.get(), space.get(), H5P_DEFAULT,
                             buf(k, f, static_cast<std::size_t>(n))),
                     "H5Dread " + path);
        }
    }
}

}  // namespace

ReadBuffers::~ReadBuffers() { release(); }

// exchange leaves the source empty, so its destructor frees nothing twice.
ReadBuffers::ReadBuffers(ReadBuffers&& o) noexcept : bufs_(std::exchange(o.bufs_, {})) {}

ReadBuffers& ReadBuffers::operator=(ReadBuffers&& o) noexcept {
    if (this != &o) {
        release();
        bufs_ = std::exchange(o.bufs_, {});
    }
    return *this;
}

void ReadBuffers::release() {
    for (void* p : bufs_) std::free(p);
    bufs_.clear();
}

ReadBuffers ReadBuffers::for_log(const LogFile& log, bool touch) {
    ReadBuffers b;
    for (std::size_t k = 0; k < log.node_names.size(); ++k) {
        for (const Field& f : fields) {
            // Sized from pkts_per_node, not from the file; for 10,000,000 packets, p_t takes
            // 80,000,000 bytes.
            const std::size_t bytes = f.size * log.pkts_per_node;
            void* p = std::malloc(bytes);
            if (!p) throw std::bad_alloc();
            // Writing every byte faults each page in now, so the timed read later finds them
            // resident.
            if (touch) std::memset(p, 0x5A, bytes);
            b.adopt(p);
        }
    }
    return b;
}

ReadBuffers read_into_fresh(const LogFile& log) {
    ReadBuffers b;
    read_log(log, [&](std::size_t, std::size_t f, std::size_t n) {
        void* p = std::malloc(fields[f].size * n);
        if (!p) throw std::bad_alloc();
        // Adopted before it is returned, so a later failing read still has this buffer freed.
        b.adopt(p);
        return p;
    });
    return b;
}

void read_into(const LogFile& log, const ReadBuffers& bufs) {
    read_log(log, [&](std::size_t k, std::size_t f, std::size_t n) {
        // The buffers were sized from pkts_per_node, so a longer dataset would overrun them.
        if (n != log.pkts_per_node) throw std::runtime_error("unexpected dataset length");
        return bufs.at(k, f);
    });
}

}  // namespace bench
