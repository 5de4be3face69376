#pragma once
// Tiny packet log files for tests, written with the HDF5 C API.
// Every writer throws std::runtime_error when an HDF5 call fails.

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "log/h5_handle.h"

namespace fixture {

// One node group's six datasets, in their natural memory types.
struct NodeData {
    std::vector<uint64_t> t;
    std::vector<uint16_t> w, y0, y1;
    std::vector<uint32_t> c;
    std::vector<uint64_t> id;
};

// n packets with distinct, recognisable values per field (seed shifts them).
NodeData make_node(std::size_t n, uint64_t seed = 0);

// A unique path in a per-process temp folder (created on first use, removed at exit).
std::string temp_path(const std::string& file_name);

// Writes an HDF5 file: one group per (name, data) in the given creation order, each with the six
// datasets p_t, p_w, p_y0, p_y1, p_c, p_id stored in their natural unsigned little-endian types.
void write_log(const std::string& path, const std::vector<std::pair<std::string, NodeData>>& nodes);

using Handle = pktlog::h5_handle;

// Building blocks for files that break the format on purpose.
Handle create_file(const std::string& path);  // truncates; creation order tracked
Handle create_group(hid_t loc, const std::string& name);
// A dataset of the given shape (dims empty: scalar) stored as file_type, written from data in
// mem_type (data may be null for an unwritten dataset).
void write_dataset(hid_t loc, const std::string& name, hid_t file_type, hid_t mem_type,
                   const void* data, const std::vector<hsize_t>& dims);
// The six datasets of one node inside loc (a node group).
void write_node_datasets(hid_t loc, const NodeData& d);

template <class T>
void write_vector(hid_t loc, const std::string& name, hid_t file_type, hid_t mem_type,
                  const std::vector<T>& v) {
    write_dataset(loc, name, file_type, mem_type, v.data(), {static_cast<hsize_t>(v.size())});
}

}  // namespace fixture
