#pragma once
// A move-only owner of one HDF5 identifier, for the benchmarks' own writing
// and reference reads.

#include <hdf5.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace bench {

class H5Handle {
public:
    using closer = herr_t (*)(hid_t);
    H5Handle() = default;
    // Throws when id is negative: a benchmark cannot go on without its file.
    H5Handle(hid_t id, closer close, const std::string& what) : id_(id), close_(close) {
        if (id_ < 0) throw std::runtime_error("HDF5 call failed: " + what);
    }
    ~H5Handle() { reset(); }
    H5Handle(const H5Handle&) = delete;
    H5Handle& operator=(const H5Handle&) = delete;
    H5Handle(H5Handle&& o) noexcept : id_(std::exchange(o.id_, H5I_INVALID_HID)), close_(o.close_) {}
    H5Handle& operator=(H5Handle&& o) noexcept {
        if (this != &o) {
            reset();
            id_ = std::exchange(o.id_, H5I_INVALID_HID);
            close_ = o.close_;
        }
        return *this;
    }
    hid_t get() const { return id_; }
    void reset() {
        if (id_ >= 0 && close_) close_(id_);
        id_ = H5I_INVALID_HID;
    }

private:
    hid_t id_ = H5I_INVALID_HID;
    closer close_ = nullptr;
};

inline void h5_check(herr_t status, const std::string& what) {
    if (status < 0) throw std::runtime_error("HDF5 call failed: " + what);
}

}  // namespace bench
