/*
 * Records each HDF5 file the load reads, keyed by the name HDF5 opened it by, and later checks it
 * against a fresh fstat. source_of finds an object's file through HDF5 and stores the first state
 * seen for a new name. unchanged re-stats the same descriptor and compares it with that stored
 * state. source_of must come first, since a source's file indexes files_, which only grows.
 */
#include "log/file_watch.h"

#include <sys/stat.h>

#include "log/h5_handle.h"
#include "log/h5_names.h"

namespace pktlog {

namespace {

bool state_of(int fd, file_watch::state& out) {
    struct stat st {};
    // A failed fstat or a non-regular file gives no state, so the source stays at file -1.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = {static_cast<std::uint64_t>(st.st_dev),
           static_cast<std::uint64_t>(st.st_ino),
           static_cast<std::uint64_t>(st.st_nlink),
           static_cast<std::uint64_t>(st.st_size),
           st.st_mtim.tv_sec,
           st.st_mtim.tv_nsec,
           st.st_ctim.tv_sec,
           st.st_ctim.tv_nsec};
    return true;
}

}  // namespace

file_watch::source file_watch::source_of(hid_t obj) {
    h5_handle file(H5Iget_file_id(obj), H5Fclose);
    if (!file) return {};
    h5_handle fapl(H5Fget_access_plist(file.get()), H5Pclose);
    // Only the POSIX driver's handle points at an int descriptor, as the cast below assumes.
    if (!fapl || H5Pget_driver(fapl.get()) != H5FD_SEC2) return {};
    h5_handle fcpl(H5Fget_create_plist(file.get()), H5Pclose);
    hsize_t userblock = 0;
    if (!fcpl || H5Pget_userblock(fcpl.get(), &userblock) < 0) return {};
    haddr_t eoa = HADDR_UNDEF;
    void* handle = nullptr;
    if (H5Fget_eoa(file.get(), &eoa) < 0 || eoa == HADDR_UNDEF ||
        H5Fget_vfd_handle(file.get(), H5P_DEFAULT, &handle) < 0 || !handle)
        return {};
    const int fd = *static_cast<int*>(handle);
    std::string name = file_name_of(file.get());
    state now;
    if (name.empty() || !state_of(fd, now)) return {};

    // A name seen again keeps its first state, so a later change still fails unchanged.
    std::size_t k = 0;
    while (k < files_.size() && files_[k].name != name) ++k;
    if (k == files_.size()) files_.push_back({std::move(name), now});
    return {static_cast<int>(k), fd, eoa, userblock};
}

// A file already shorter than HDF5's end of allocation fails even when its state matches. The file
// >= 0 test keeps -1 from indexing files_.
bool file_watch::unchanged(const source& s) const {
    state now;
    return s.file >= 0 && state_of(s.fd, now) && now.size >= s.eoa &&
           now == files_[static_cast<std::size_t>(s.file)].first;
}

}  // namespace pktlog
