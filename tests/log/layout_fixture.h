#pragma once
// Datasets written in a chosen storage layout, for tests of the loader's two
// paths: the file's bytes copied as they lie, or read with H5Dread.

#include <hdf5.h>

#include <string>

namespace layouttest {

enum class storage {
    contiguous,  // the default layout, written whole
    chunked,     // chunks of 4, extendible
    deflate,     // chunked and deflate-compressed
    compact,     // inside the object header
    external,    // contiguous, raw data in a file of its own: external_prefix.NAME.raw
    unwritten,   // contiguous, never written: reads as the fill value 0
};
const char* storage_name(storage s);
// Deflate needs HDF5's zlib filter; the others are always there.
bool storage_available(storage s);

// Writes n elements from data (in mem_type) as the dataset `name` stored as file_type.
void write_stored(hid_t loc, const std::string& name, hid_t file_type, hid_t mem_type,
                  const void* data, hsize_t n, storage s, const std::string& external_prefix = "");

}  // namespace layouttest
