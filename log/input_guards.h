#pragma once
// What the loader checks before it lets HDF5 touch an input that could hang
// the load or exhaust the machine: opening a FIFO blocks forever, and a few
// KB of file can claim gigabytes of never-written elements.
//
// HDF5 looks for external-link targets, external raw data and virtual-dataset
// sources under several prefixes. The checks do not model that search: every
// path HDF5 may try is looked at, and one that would block refuses the input.

#include <cstdint>
#include <optional>
#include <string>

#include "log/h5_handle.h"

namespace pktlog {

// False when path names something that exists and is not a regular file (a
// FIFO, a device, a directory). A missing path is left to H5Fopen to report.
bool regular_or_missing(const char* path);

// A link (cls H5P_LINK_ACCESS) or dataset (H5P_DATASET_ACCESS) access list
// whose external links are refused, before HDF5 opens anything, when any path
// HDF5 may try for the target would block its open (a FIFO, a socket, a
// device): the traversal then fails like a link to a missing file.
h5_handle guarded_access(hid_t cls);

// A file holding dset's external raw data (H5Pset_external) that is not a
// regular file where HDF5 opens it, or that would block under any prefix HDF5
// may use; empty when none is.
std::string irregular_raw_data_file(hid_t dset);

// A path that HDF5 may try for a source file of the virtual dataset dset and
// whose open would block; empty when none is (and for any other layout). HDF5
// opens the sources already to size a dataset with unlimited mappings, so this
// comes before H5Dget_space.
std::string blocking_virtual_source(hid_t dset);

// Bytes the machine can give right now (available memory plus free swap), or
// nothing when the kernel does not say.
std::optional<std::uint64_t> memory_available();

}  // namespace pktlog
