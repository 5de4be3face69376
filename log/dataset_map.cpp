#include "log/dataset_map.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>

#include "log/h5_handle.h"
#include "log/sigbus_guard.h"

namespace pktlog {

namespace {

// The descriptor HDF5 reads dset's file through, and that file's size and
// identity. A dataset may live in another file than the root (an external
// link), so this is asked per dataset. False when the file is not read
// through plain POSIX I/O.
struct file_source {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t userblock = 0;
    file_identity id;
};

bool source_of(hid_t dset, file_source& src) {
    h5_handle file(H5Iget_file_id(dset), H5Fclose);
    if (!file) return false;
    h5_handle fapl(H5Fget_access_plist(file.get()), H5Pclose);
    if (!fapl || H5Pget_driver(fapl.get()) != H5FD_SEC2) return false;
    h5_handle fcpl(H5Fget_create_plist(file.get()), H5Pclose);
    hsize_t userblock = 0;
    if (!fcpl || H5Pget_userblock(fcpl.get(), &userblock) < 0) return false;
    void* handle = nullptr;
    if (H5Fget_vfd_handle(file.get(), H5P_DEFAULT, &handle) < 0 || !handle) return false;
    src.fd = *static_cast<int*>(handle);
    struct stat st {};
    if (fstat(src.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    src.size = static_cast<std::uint64_t>(st.st_size);
    src.userblock = userblock;
    src.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

// The dataset's raw bytes are exactly `bytes` bytes at one place in the file:
// contiguous layout, no filter, no external storage. Asked before
// H5Dget_offset, which has no meaning for other layouts.
bool plain_contiguous(hid_t dset) {
    h5_handle dcpl(H5Dget_create_plist(dset), H5Pclose);
    return dcpl && H5Pget_layout(dcpl.get()) == H5D_CONTIGUOUS &&
           H5Pget_nfilters(dcpl.get()) == 0 && H5Pget_external_count(dcpl.get()) == 0;
}

bool stored_as(hid_t dset, hid_t mem_type) {
    h5_handle type(H5Dget_type(dset), H5Tclose);
    return type && H5Tequal(type.get(), mem_type) > 0;
}

}  // namespace

bool map_dataset_bytes(hid_t dset, hid_t mem_type, std::size_t elem_size, std::size_t elem_align,
                       hsize_t n, array_mapping& m, const void*& data) {
    // The memory types are little-endian; a big-endian host converts.
    if constexpr (std::endian::native != std::endian::little) return false;
    if (n == 0 || !plain_contiguous(dset) || !stored_as(dset, mem_type)) return false;
    const std::uint64_t bytes = n * elem_size;  // n < 2^32, elem_size <= 8
    if (H5Dget_storage_size(dset) != bytes) return false;

    file_source src;
    if (!source_of(dset, src)) return false;
    // An absolute offset, past the user block. Unallocated storage reads as
    // HADDR_UNDEF (shifted by the user block's size), hence the lower bound.
    const haddr_t offset = H5Dget_offset(dset);
    if (offset == HADDR_UNDEF || offset < src.userblock || offset % elem_align != 0 ||
        offset > src.size || bytes > src.size - offset)
        return false;

    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t start = offset / page * page;
    const auto length = static_cast<std::size_t>(offset - start + bytes);
    // MAP_POPULATE: the pages (from the page cache) are mapped now, during the
    // load, not one fault at a time during the first redraws.
    void* p = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, src.fd,
                   static_cast<off_t>(start));
    if (p == MAP_FAILED) return false;
    if (!guard_mapping(p, length, src.id)) {
        munmap(p, length);
        return false;
    }
    m = {p, length, true};
    data = static_cast<const char*>(p) + (offset - start);
    return true;
}

}  // namespace pktlog
