#pragma once
// What the loader checks before it lets HDF5 touch an input that could hang
// the load or exhaust the machine: opening a FIFO blocks forever, and a few
// KB of file can claim gigabytes of never-written elements.

#include <cstdint>
#include <optional>
#include <string>

#include "log/h5_handle.h"

namespace pktlog {

// False when path names something that exists and is not a regular file (a
// FIFO, a device, a directory). A missing path is left to H5Fopen to report.
bool regular_or_missing(const char* path);

// A link (cls H5P_LINK_ACCESS) or dataset (H5P_DATASET_ACCESS) access list
// whose external links refuse a target that is not a regular file, before
// HDF5 opens it: the traversal then fails like a link to a missing file.
h5_handle guarded_access(hid_t cls);

// The first file holding dset's external raw data (H5Pset_external) that
// exists and is not a regular file, as HDF5 would open it; empty when none is.
std::string irregular_raw_data_file(hid_t dset);

// Bytes the machine can give right now (available memory plus free swap), or
// nothing when the kernel does not say.
std::optional<std::uint64_t> memory_available();

}  // namespace pktlog
