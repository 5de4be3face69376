#pragma once
// Owns one HDF5 identifier and closes it with its matching H5?close call.

#include <hdf5.h>

#include <utility>

namespace pktlog {

class h5_handle {
public:
    using closer = herr_t (*)(hid_t);

    h5_handle() = default;
    // A negative id (a failed HDF5 call) is kept as invalid and never closed.
    h5_handle(hid_t id, closer close) : id_(id), close_(close) {}
    ~h5_handle() { reset(); }
    h5_handle(const h5_handle&) = delete;
    h5_handle& operator=(const h5_handle&) = delete;
    h5_handle(h5_handle&& o) noexcept
        : id_(std::exchange(o.id_, H5I_INVALID_HID)), close_(o.close_) {}
    h5_handle& operator=(h5_handle&& o) noexcept {
        if (this != &o) {
            reset();
            id_ = std::exchange(o.id_, H5I_INVALID_HID);
            close_ = o.close_;
        }
        return *this;
    }

    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives up ownership, for a close whose result the caller checks.
    hid_t release() { return std::exchange(id_, H5I_INVALID_HID); }

    void reset() {
        if (id_ >= 0 && close_) close_(id_);
        id_ = H5I_INVALID_HID;
    }

private:
    hid_t id_ = H5I_INVALID_HID;
    closer close_ = nullptr;
};

}  // namespace pktlog
