/*
 * Writes one-dimensional datasets in a chosen HDF5 storage layout for loader tests. storage_name
 * gives each layout a printable label, and storage_available rules out deflate where HDF5 lacks
 * zlib. write_stored sets the layout on a dataset-creation property list, then creates the dataset
 * and fills it unless it is unwritten. checked and check turn any negative HDF5 return into
 * std::runtime_error, and the pktlog::h5_handle wrappers close whatever was already opened.
 */
#include "tests/log/layout_fixture.h"

#include <stdexcept>

#include "log/h5_handle.h"

namespace layouttest {

namespace {

using handle = pktlog::h5_handle;

hid_t checked(hid_t id, const std::string& what) {
    if (id < 0) throw std::runtime_error("HDF5 layout fixture: " + what + " failed");
    return id;
}

void check(herr_t r, const std::string& what) {
    if (r < 0) throw std::runtime_error("HDF5 layout fixture: " + what + " failed");
}

}  // namespace

const char* storage_name(storage s) {
    switch (s) {
        case storage::contiguous:
            return "contiguous";
        case storage::chunked:
            return "chunked";
        case storage::deflate:
            return "deflate";
        case storage::compact:
            return "compact";
        case storage::external:
            return "external";
        case storage::unwritten:
            return "unwritten";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

bool storage_available(storage s) {
    return s != storage::deflate || H5Zfilter_avail(H5Z_FILTER_DEFLATE) > 0;
}

void write_stored(hid_t loc, const std::string& name, hid_t file_type, hid_t mem_type,
                  const void* data, hsize_t n, storage s, const std::string& external_prefix) {
    const bool chunks = s == storage::chunked || s == storage::deflate;
    // Chunks of fixed-size dimensions may not exceed them; an extendible one takes any length.
    const hsize_t max_dims = chunks ? H5S_UNLIMITED : n;
    handle space(checked(H5Screate_simple(1, &n, &max_dims), "H5Screate_simple"), H5Sclose);
    handle dcpl(checked(H5Pcreate(H5P_DATASET_CREATE), "H5Pcreate"), H5Pclose);
    const hsize_t chunk = 4;
    switch (s) {
        case storage::contiguous:
        case storage::unwritten:
            break;
        case storage::deflate:
            // Compression level 6, then falls through because the deflate filter works only on
            // chunked data.
            check(H5Pset_deflate(dcpl.get(), 6), "H5Pset_deflate");
            [[fallthrough]];
        case storage::chunked:
            check(H5Pset_chunk(dcpl.get(), 1, &chunk), "H5Pset_chunk");
            break;
        case storage::compact:
            check(H5Pset_layout(dcpl.get(), H5D_COMPACT), "H5Pset_layout");
            break;
        case storage::external: {
            // For example, prefix "/tmp/x" and name "p_t" give "/tmp/x.p_t.raw"; with the default
            // empty prefix the name is just ".p_t.raw".
            const std::string raw = external_prefix + "." + name + ".raw";
            check(H5Pset_external(dcpl.get(), raw.c_str(), 0, H5F_UNLIMITED), "H5Pset_external");
            break;
        }
    }
    handle dset(checked(H5Dcreate2(loc, name.c_str(), file_type, space.get(), H5P_DEFAULT,
                                   dcpl.get(), H5P_DEFAULT),
                        "H5Dcreate2 " + name),
                H5Dclose);
    // Unwritten keeps the fill value, and zero elements need no write.
    if (s != storage::unwritten && n > 0)
        check(H5Dwrite(dset.get(), mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data),
              "H5Dwrite " + name);
}

}  // namespace layouttest
