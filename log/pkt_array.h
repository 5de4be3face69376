#pragma once
// A fixed-size array of packet values, allocated once at its final size.
// Its memory is one of two mappings:
// - anonymous, zero-filled and writable, asked for huge pages when large:
//   faulting in fresh 4 KiB pages costs more than reading the data from HDF5;
// - a read-only mapping of the log file's own bytes (the loader's zero-copy
//   path), guarded against the file shrinking (log/sigbus_guard.h).
// Readers see no difference. Store arrays are read-only once loaded: a write
// into a file-backed one faults.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace pktlog {

void* map_array_bytes(std::size_t bytes);  // nullptr on failure
void unmap_array_bytes(void* p, std::size_t bytes);

// A whole mapping an array owns: what munmap needs.
struct array_mapping {
    void* base = nullptr;
    std::size_t length = 0;
    bool file_backed = false;  // registered with the SIGBUS guard
};
void release_mapping(const array_mapping& m);

template <class T>
class pkt_array {
public:
    pkt_array() = default;
    explicit pkt_array(std::size_t n) : n_(n) {
        if (n == 0) return;
        map_.base = map_array_bytes(n * sizeof(T));
        map_.length = map_.base ? n * sizeof(T) : 0;
        data_ = static_cast<T*>(map_.base);
        if (!data_) n_ = 0;
    }
    // Takes ownership of `m`, which holds the n elements at `data`.
    pkt_array(const array_mapping& m, const T* data, std::size_t n)
        // The store's readers take const pointers; data() stays non-const for
        // the arrays tests fill themselves.
        : data_(const_cast<T*>(data)), n_(n), map_(m) {}
    ~pkt_array() { reset(); }
    pkt_array(const pkt_array&) = delete;
    pkt_array& operator=(const pkt_array&) = delete;
    pkt_array(pkt_array&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)),
          n_(std::exchange(o.n_, 0)),
          map_(std::exchange(o.map_, {})) {}
    pkt_array& operator=(pkt_array&& o) noexcept {
        if (this != &o) {
            reset();
            data_ = std::exchange(o.data_, nullptr);
            n_ = std::exchange(o.n_, 0);
            map_ = std::exchange(o.map_, {});
        }
        return *this;
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return n_; }
    bool allocated() const { return data_ != nullptr; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    void reset() {
        release_mapping(map_);
        map_ = {};
        data_ = nullptr;
        n_ = 0;
    }

private:
    T* data_ = nullptr;
    std::size_t n_ = 0;
    array_mapping map_;
};

}  // namespace pktlog
