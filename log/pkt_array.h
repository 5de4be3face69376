#pragma once
// A fixed-size array of packet values, allocated once at its final size: an
// anonymous, zero-filled mapping of the loader's own, asked for huge pages
// when large (faulting in fresh 4 KiB pages costs more than reading the data).

#include <cstddef>
#include <cstdint>
#include <utility>

namespace pktlog {

void* map_array_bytes(std::size_t bytes);  // nullptr on failure
void unmap_array_bytes(void* p, std::size_t bytes);

template <class T>
class pkt_array {
public:
    pkt_array() = default;
    explicit pkt_array(std::size_t n) : n_(n) {
        if (n == 0) return;
        data_ = static_cast<T*>(map_array_bytes(n * sizeof(T)));
        if (!data_) n_ = 0;
    }
    ~pkt_array() { reset(); }
    pkt_array(const pkt_array&) = delete;
    pkt_array& operator=(const pkt_array&) = delete;
    pkt_array(pkt_array&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    pkt_array& operator=(pkt_array&& o) noexcept {
        if (this != &o) {
            reset();
            data_ = std::exchange(o.data_, nullptr);
            n_ = std::exchange(o.n_, 0);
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
        unmap_array_bytes(data_, n_ * sizeof(T));
        data_ = nullptr;
        n_ = 0;
    }

private:
    T* data_ = nullptr;
    std::size_t n_ = 0;
};

}  // namespace pktlog
