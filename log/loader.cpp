#include "log/loader.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "log/dataset_map.h"
#include "log/filter_plugins.h"
#include "log/h5_handle.h"
#include "log/pkt_log.h"
#include "log/utf8.h"

namespace pktlog {

namespace {

// Lines must stay in order with other output when stdout is a pipe.
__attribute__((format(printf, 1, 2))) void print_line(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vprintf(fmt, args);
    va_end(args);
    std::fflush(stdout);
}

// n_pkts is 32-bit: a node holds fewer than 2^32 packets.
constexpr hsize_t max_pkts = hsize_t{1} << 32;

// One of a node group's six datasets, opened and checked.
struct node_dataset {
    h5_handle dset;
    hsize_t n = 0;
    bool mapped = false;  // its array shows the file's bytes: nothing to read
};

bool is_group(hid_t root, const char* name) {
    // Follows soft and external links; a link that resolves to nothing fails here.
#if H5_VERSION_GE(1, 12, 0)
    H5O_info2_t info;
    if (H5Oget_info_by_name3(root, name, &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0) return false;
#else
    H5O_info_t info;
    if (H5Oget_info_by_name(root, name, &info, H5P_DEFAULT) < 0) return false;
#endif
    return info.type == H5O_TYPE_GROUP;
}

// Opens member/ds relative to the root and checks what the store relies on: one dimension and
// a type HDF5 converts to an unsigned integer. Prints the failure line and returns false.
bool open_dataset(hid_t root, const char* member, const char* ds, node_dataset& out) {
    const std::string path = std::string(member) + "/" + ds;
    const htri_t exists = H5Lexists(root, path.c_str(), H5P_DEFAULT);
    if (exists == 0) {
        print_line("Invalid node group '%s': dataset %s is missing\n", member, ds);
        return false;
    }
    out.dset = h5_handle(exists > 0 ? H5Dopen2(root, path.c_str(), H5P_DEFAULT) : H5I_INVALID_HID,
                         H5Dclose);
    if (!out.dset) {
        print_line("Invalid node group '%s': dataset %s cannot be opened\n", member, ds);
        return false;
    }

    h5_handle space(H5Dget_space(out.dset.get()), H5Sclose);
    if (!space || H5Sget_simple_extent_type(space.get()) != H5S_SIMPLE ||
        H5Sget_simple_extent_ndims(space.get()) != 1) {
        print_line("Invalid node group '%s': dataset %s is not one-dimensional\n", member, ds);
        return false;
    }
    hsize_t dims[1] = {0};
    if (H5Sget_simple_extent_dims(space.get(), dims, nullptr) != 1) {
        print_line("Invalid node group '%s': dataset %s has no readable extent\n", member, ds);
        return false;
    }
    out.n = dims[0];

    h5_handle type(H5Dget_type(out.dset.get()), H5Tclose);
    const H5T_class_t cls = type ? H5Tget_class(type.get()) : H5T_NO_CLASS;
    if (cls != H5T_INTEGER && cls != H5T_FLOAT) {
        print_line(
            "Invalid node group '%s': dataset %s does not hold integers or floating-point "
            "numbers\n",
            member, ds);
        return false;
    }
    return true;
}

// Reads a whole dataset into its store array. The memory dataspace is sized from the array,
// so HDF5 refuses to write more than the array holds.
template <class T>
bool read_dataset(const char* member, const char* ds, const node_dataset& d, hid_t mem_type,
                  pkt_array<T>& arr) {
    if (d.n == 0 || d.mapped) return true;
    const hsize_t n = arr.size();
    h5_handle mem_space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    if (!mem_space ||
        H5Dread(d.dset.get(), mem_type, mem_space.get(), H5S_ALL, H5P_DEFAULT, arr.data()) < 0) {
        print_line("Invalid node group '%s': dataset %s cannot be read\n", member, ds);
        return false;
    }
    return true;
}

// Gives a dataset its store array: the file's own bytes where they can be mapped as they are,
// otherwise fresh memory that read_dataset fills.
template <class T>
bool allocate(const char* member, const char* ds, std::uint32_t n, node_dataset& d, hid_t mem_type,
              pkt_array<T>& arr) {
    if (n == 0) return true;
    d.mapped = map_dataset(d.dset.get(), mem_type, n, arr);
    if (d.mapped) return true;
    arr = pkt_array<T>(n);
    if (!arr.allocated()) {
        print_line("Out of memory for node group '%s': %u packets of dataset %s\n", member, n, ds);
        return false;
    }
    return true;
}

// One pass: the view seeks by time only in a node whose times are in order.
bool non_decreasing(const pkt_array<std::uint64_t>& t) {
    for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i] < t[i - 1]) return false;
    return true;
}

// Reads one node group into pkts; on failure pkts may hold part of it and is thrown away.
bool read_node(hid_t root, const char* name, node_pkts& pkts) {
    enum { t, w, y0, y1, c, id, count };
    static const char* const ds_names[count] = {"p_t", "p_w", "p_y0", "p_y1", "p_c", "p_id"};

    node_dataset ds[count];
    for (int k = 0; k < count; ++k) {
        if (!open_dataset(root, name, ds_names[k], ds[k])) return false;
        if (k == t && ds[t].n >= max_pkts) {
            print_line("Invalid node group '%s': dataset p_t has 2^32 or more elements\n", name);
            return false;
        }
        if (ds[k].n != ds[t].n) {
            print_line("Invalid node group '%s': dataset %s has %llu elements, p_t has %llu\n",
                       name, ds_names[k], static_cast<unsigned long long>(ds[k].n),
                       static_cast<unsigned long long>(ds[t].n));
            return false;
        }
    }

    pkts.n_pkts = static_cast<std::uint32_t>(ds[t].n);
    print_line("Pkts for %s: %u\n", name, pkts.n_pkts);

    // Each dataset with its store array and memory type, in dataset order.
    const auto each = [&](auto&& f) {
        return f(t, H5T_STD_U64LE, pkts.pkt_t) && f(w, H5T_STD_U16LE, pkts.pkt_w) &&
               f(y0, H5T_STD_U16LE, pkts.pkt_y0) && f(y1, H5T_STD_U16LE, pkts.pkt_y1) &&
               f(c, H5T_STD_U32LE, pkts.pkt_c) && f(id, H5T_STD_U64LE, pkts.pkt_id);
    };
    // Every array first (mapped from the file or allocated), then the reads of those not mapped.
    const std::uint32_t n = pkts.n_pkts;
    if (!each([&](int k, hid_t type, auto& arr) {
            return allocate(name, ds_names[k], n, ds[k], type, arr);
        }))
        return false;
    if (!each([&](int k, hid_t type, auto& arr) {
            return read_dataset(name, ds_names[k], ds[k], type, arr);
        }))
        return false;
    pkts.pkt_t_sorted = non_decreasing(pkts.pkt_t);
    return true;
}

}  // namespace

int load_data(const char* path) {
    prepare_filter_plugins();
    print_line("Loading data from %s\n", path);

    herr_t r = -1;
    h5_handle file(H5Fopen(path, H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    pkt_log.n_nodes = 0;
    // Name index, increasing: HDF5 compares the names byte by byte. H5Literate and H5L_info_t
    // are the library's mapped names (H5Literate2 and H5L_info2_t from 1.12 on).
    if (file) r = H5Literate(file.get(), H5_INDEX_NAME, H5_ITER_INC, nullptr, load_node, nullptr);
    pkt_log.n_nodes_view = pkt_log.n_nodes;

    if (r != 0) {
        print_line("HD5 ERROR! %d\n", static_cast<int>(r));
        return -1;
    }
    return 0;
}

herr_t load_node(hid_t group, const char* name, const H5L_info_t*, void*) {
    if (!is_group(group, name)) {
        print_line("Invalid HDF5 file structure - root group must contain only named groups!\n");
        return -1;
    }
    if (pkt_log.n_nodes >= MAX_NODES) {
        print_line("Node group '%s' left out: only %d node groups are loaded\n", name, MAX_NODES);
        return 0;
    }

    pkt_log.node_names.push_back(utf8_with_replacement(name));
    // Read into a local slot, moved into the store only when the whole group is good, so a bad
    // group leaves nothing behind.
    node_pkts pkts;
    if (!read_node(group, name, pkts)) {
        pkt_log.node_names.pop_back();
        return -1;
    }
    pkt_log.slots[pkt_log.n_nodes] = std::move(pkts);
    ++pkt_log.n_nodes;
    return 0;
}

}  // namespace pktlog
