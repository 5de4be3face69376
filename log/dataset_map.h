#pragma once
// The loader's zero-copy path: a dataset whose bytes in the file are exactly
// the store array's (contiguous, unfiltered, allocated, stored in the memory
// type, aligned for it) is mapped read-only from the file HDF5 opened,
// instead of read into fresh memory.

#include <hdf5.h>

#include <cstddef>

#include "log/pkt_array.h"

namespace pktlog {

// Maps the n elements of dset when its stored bytes can serve as an array of
// mem_type with the given element size and alignment. Returns false, having
// mapped nothing and printed nothing, when any condition fails: the caller
// reads the dataset with H5Dread instead.
bool map_dataset_bytes(hid_t dset, hid_t mem_type, std::size_t elem_size, std::size_t elem_align,
                       hsize_t n, array_mapping& m, const void*& data);

template <class T>
bool map_dataset(hid_t dset, hid_t mem_type, hsize_t n, pkt_array<T>& arr) {
    array_mapping m;
    const void* data = nullptr;
    if (!map_dataset_bytes(dset, mem_type, sizeof(T), alignof(T), n, m, data)) return false;
    arr = pkt_array<T>(m, static_cast<const T*>(data), static_cast<std::size_t>(n));
    return true;
}

}  // namespace pktlog
