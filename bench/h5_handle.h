#pragma once
// The loader's HDF5 handle, for the benchmarks' own writing and reference
// reads, which cannot go on without their files: a failed call throws.

#include <hdf5.h>

#include <stdexcept>
#include <string>

#include "log/h5_handle.h"

namespace bench {

class H5Handle : public pktlog::h5_handle {
public:
    H5Handle() = default;
    H5Handle(hid_t id, closer close, const std::string& what) : pktlog::h5_handle(id, close) {
        if (id < 0) throw std::runtime_error("HDF5 call failed: " + what);
    }
};

inline void h5_check(herr_t status, const std::string& what) {
    if (status < 0) throw std::runtime_error("HDF5 call failed: " + what);
}

}  // namespace bench
