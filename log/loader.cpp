#include "log/loader.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "log/file_watch.h"
#include "log/filter_plugins.h"
#include "log/h5_handle.h"
#include "log/input_guards.h"
#include "log/pkt_log.h"
#include "log/raw_copy.h"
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
};

bool is_group(hid_t root, const char* name) {
    // Follows soft and external links; a link that resolves to nothing fails here.
    const h5_handle lapl = guarded_access(H5P_LINK_ACCESS);
#if H5_VERSION_GE(1, 12, 0)
    H5O_info2_t info;
    if (H5Oget_info_by_name3(root, name, &info, H5O_INFO_BASIC, lapl.get()) < 0) return false;
#else
    H5O_info_t info;
    if (H5Oget_info_by_name(root, name, &info, lapl.get()) < 0) return false;
#endif
    return info.type == H5O_TYPE_GROUP;
}

// Wider elements than any real number type; HDF5 1.10 mishandles some far wider ones.
constexpr std::size_t max_element_bytes = 16;

// HDF5 reads a dataset into mem_type when it has a conversion path to it (enums included).
bool converts(hid_t stored, hid_t mem_type) {
    H5T_cdata_t* cdata = nullptr;
    H5T_conv_t conv = nullptr;
    H5E_BEGIN_TRY { conv = H5Tfind(stored, mem_type, &cdata); }
    H5E_END_TRY
    return conv != nullptr;
}

// Opens member/ds relative to the root and checks what the store relies on: one dimension and
// a type HDF5 converts to mem_type. Prints the failure line and returns false.
bool open_dataset(hid_t root, const char* member, const char* ds, hid_t mem_type,
                  node_dataset& out) {
    const std::string path = std::string(member) + "/" + ds;
    const h5_handle lapl = guarded_access(H5P_LINK_ACCESS);
    const htri_t exists = H5Lexists(root, path.c_str(), lapl.get());
    if (exists == 0) {
        print_line("Invalid node group '%s': dataset %s is missing\n", member, ds);
        return false;
    }
    const h5_handle dapl = guarded_access(H5P_DATASET_ACCESS);
    out.dset = h5_handle(exists > 0 ? H5Dopen2(root, path.c_str(), dapl.get()) : H5I_INVALID_HID,
                         H5Dclose);
    if (!out.dset) {
        print_line("Invalid node group '%s': dataset %s cannot be opened\n", member, ds);
        return false;
    }
    // A virtual dataset's sources are opened as early as H5Dget_space; a FIFO would block.
    const std::string source = blocking_virtual_source(out.dset.get());
    if (!source.empty()) {
        print_line("Invalid node group '%s': dataset %s keeps its data in %s, not a regular file\n",
                   member, ds, source.c_str());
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
    if ((cls == H5T_INTEGER || cls == H5T_FLOAT || cls == H5T_ENUM) &&
        H5Tget_size(type.get()) > max_element_bytes) {
        print_line("Invalid node group '%s': dataset %s holds %zu-byte numbers, wider than %zu\n",
                   member, ds, H5Tget_size(type.get()), max_element_bytes);
        return false;
    }
    if (cls == H5T_NO_CLASS || !converts(type.get(), mem_type)) {
        print_line(
            "Invalid node group '%s': dataset %s does not hold integers or floating-point "
            "numbers\n",
            member, ds);
        return false;
    }
    // HDF5 would block forever opening a FIFO that holds the raw data.
    const std::string raw = irregular_raw_data_file(out.dset.get());
    if (!raw.empty()) {
        print_line("Invalid node group '%s': dataset %s keeps its data in %s, not a regular file\n",
                   member, ds, raw.c_str());
        return false;
    }
    return true;
}

// Reads a whole dataset into its store array. The memory dataspace is sized from the array,
// so HDF5 refuses to write more than the array holds.
template <class T>
bool read_dataset(const node_dataset& d, hid_t mem_type, pkt_array<T>& arr) {
    const hsize_t n = arr.size();
    h5_handle mem_space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    return mem_space &&
           H5Dread(d.dset.get(), mem_type, mem_space.get(), H5S_ALL, H5P_DEFAULT, arr.data()) >= 0;
}

// One pass: the view seeks by time only in a node whose times are in order.
bool non_decreasing(const pkt_array<std::uint64_t>& t) {
    for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i] < t[i - 1]) return false;
    return true;
}

// The files of the load under way, handed to load_node as the walk's user datum.
struct load_files {
    file_watch watch;
    file_watch::source root;  // recorded right after the open
};

constexpr int n_datasets = 6;
const char* const ds_names[n_datasets] = {"p_t", "p_w", "p_y0", "p_y1", "p_c", "p_id"};

// Once a group's reads are done. A file cut, written or replaced since the load first saw it may
// have given zeros or other bytes with no error; every dataset was reached through the root's
// links, so a changed root names the first. The first dataset in order that failed names the
// line, as in one read after another.
bool all_read(const char* name, const load_files& files,
              const file_watch::source (&src)[n_datasets], const bool (&failed)[n_datasets]) {
    const bool root_unchanged = files.watch.unchanged(files.root);
    for (int k = 0; k < n_datasets; ++k) {
        if (failed[k] || !root_unchanged || !files.watch.unchanged(src[k])) {
            print_line("Invalid node group '%s': dataset %s cannot be read\n", name, ds_names[k]);
            return false;
        }
    }
    return true;
}

// Reads one node group into pkts; on failure pkts may hold part of it and is thrown away.
bool read_node(hid_t root, const char* name, node_pkts& pkts, load_files& files) {
    enum { t, w, y0, y1, c, id, count };
    static_assert(count == n_datasets);
    const hid_t mem_types[count] = {H5T_STD_U64LE, H5T_STD_U16LE, H5T_STD_U16LE,
                                    H5T_STD_U16LE, H5T_STD_U32LE, H5T_STD_U64LE};

    node_dataset ds[count];
    file_watch::source src[count];  // the file each dataset lives in
    for (int k = 0; k < count; ++k) {
        if (!open_dataset(root, name, ds_names[k], mem_types[k], ds[k])) return false;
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
        src[k] = files.watch.source_of(ds[k].dset.get());
    }

    pkts.n_pkts = static_cast<std::uint32_t>(ds[t].n);
    print_line("Pkts for %s: %u\n", name, pkts.n_pkts);
    const std::uint32_t n = pkts.n_pkts;
    bool read_failed[count] = {};
    if (n == 0) {
        pkts.pkt_t_sorted = true;  // nothing out of order
        return all_read(name, files, src, read_failed);
    }

    // Each dataset with its store array, in dataset order.
    const auto each = [&](auto&& f) {
        return f(t, pkts.pkt_t) && f(w, pkts.pkt_w) && f(y0, pkts.pkt_y0) && f(y1, pkts.pkt_y1) &&
               f(c, pkts.pkt_c) && f(id, pkts.pkt_id);
    };

    // Never-written datasets cost nothing on disk but their whole size here: a group must fit
    // in what the machine can give now, not be overcommitted and killed later. The line names
    // the dataset whose array would not fit.
    const std::optional<std::uint64_t> available = memory_available();
    std::uint64_t needed = 0;
    const auto out_of_memory = [&](int k) {
        print_line("Out of memory for node group '%s': %u packets of dataset %s\n", name, n,
                   ds_names[k]);
        return false;
    };
    // Each array is allocated, then copied by the pool where its dataset lies in the file as the
    // array's bytes; HDF5 reads the others on this thread meanwhile.
    raw_copy copies[count];
    int copy_of[count];  // index into copies, or -1: read with H5Dread
    std::size_t n_copies = 0;
    if (!each([&](int k, auto& arr) {
            needed += std::uint64_t{n} * sizeof(arr[0]);
            if (available && needed > *available) return out_of_memory(k);
            arr = std::remove_reference_t<decltype(arr)>(n);
            if (!arr.allocated()) return out_of_memory(k);
            raw_range range;
            copy_of[k] = -1;
            switch (raw_range_of(ds[k].dset.get(), mem_types[k], n, src[k], range)) {
                case raw_read::copy:
                    copy_of[k] = static_cast<int>(n_copies);
                    copies[n_copies++] = {range, arr.data(), false};
                    break;
                case raw_read::fail:
                    read_failed[k] = true;
                    break;
                case raw_read::h5dread:
                    break;
            }
            return true;
        }))
        return false;
    raw_copier copier(std::span<raw_copy>(copies, n_copies));
    // No read after a dataset that already failed could name the line.
    each([&](int k, auto& arr) {
        if (read_failed[k]) return false;
        if (copy_of[k] >= 0) return true;
        read_failed[k] = !read_dataset(ds[k], mem_types[k], arr);
        return !read_failed[k];
    });
    copier.wait();
    for (int k = 0; k < count; ++k)
        if (copy_of[k] >= 0 && !copies[copy_of[k]].ok) read_failed[k] = true;
    if (!all_read(name, files, src, read_failed)) return false;
    pkts.pkt_t_sorted = non_decreasing(pkts.pkt_t);
    return true;
}

}  // namespace

int load_data(const char* path) {
    prepare_filter_plugins();
    print_line("Loading data from %s\n", path);

    herr_t r = -1;
    // HDF5 would block forever opening a FIFO.
    const bool regular = regular_or_missing(path);
    if (!regular) print_line("Not a regular file: %s\n", path);
    h5_handle file(regular ? H5Fopen(path, H5F_ACC_RDONLY, H5P_DEFAULT) : H5I_INVALID_HID,
                   H5Fclose);
    load_files files;
    if (file) files.root = files.watch.source_of(file.get());
    pkt_log.n_nodes = 0;
    // Name index, increasing: HDF5 compares the names byte by byte. H5Literate and H5L_info_t
    // are the library's mapped names (H5Literate2 and H5L_info2_t from 1.12 on).
    if (file) r = H5Literate(file.get(), H5_INDEX_NAME, H5_ITER_INC, nullptr, load_node, &files);
    pkt_log.n_nodes_view = pkt_log.n_nodes;

    if (r != 0) {
        print_line("HD5 ERROR! %d\n", static_cast<int>(r));
        return -1;
    }
    return 0;
}

herr_t load_node(hid_t group, const char* name, const H5L_info_t*, void* op_data) {
    if (!is_group(group, name)) {
        print_line("Invalid HDF5 file structure - root group must contain only named groups!\n");
        return -1;
    }
    if (pkt_log.n_nodes >= MAX_NODES) {
        print_line("Node group '%s' left out: only %d node groups are loaded\n", name, MAX_NODES);
        return 0;
    }

    auto* walk = static_cast<load_files*>(op_data);
    // Called outside load_data's walk: the files are watched from now on.
    load_files own;
    if (!walk) own.root = own.watch.source_of(group);
    load_files& files = walk ? *walk : own;

    pkt_log.node_names.push_back(utf8_with_replacement(name));
    // Read into a local slot, moved into the store only when the whole group is good, so a bad
    // group leaves nothing behind.
    node_pkts pkts;
    if (!read_node(group, name, pkts, files)) {
        pkt_log.node_names.pop_back();
        return -1;
    }
    pkt_log.slots[pkt_log.n_nodes] = std::move(pkts);
    ++pkt_log.n_nodes;
    return 0;
}

}  // namespace pktlog
