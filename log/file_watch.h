#pragma once
// The files a load reads, each as the loader first saw it. A writer that cuts,
// rewrites or re-creates a file while it loads makes HDF5 read zeros or other
// bytes without an error, so once a node group's reads are done the loader
// looks at each of its files again and fails the group if one changed.

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pktlog {

class file_watch {
public:
    // The file an HDF5 object lives in: which recorded file it is, HDF5's own
    // descriptor of it (valid while the object stays open), HDF5's end of
    // allocation counted from the file's first byte, and the user block's size.
    // file is -1 when the file is not read through HDF5's POSIX driver: nothing
    // then tells whether it changed, so it never counts as unchanged, and its
    // bytes are never copied past HDF5.
    struct source {
        int file = -1;
        int fd = -1;
        std::uint64_t eoa = 0;
        std::uint64_t userblock = 0;
    };

    // obj's file. Its identity, size and times are recorded the first time the
    // watch sees the name HDF5 opened it by.
    source source_of(hid_t obj);

    // True while s's file still reaches HDF5's end of allocation and is the
    // file recorded, unwritten: same device and inode, link count, size,
    // modification and change times. One fstat.
    bool unchanged(const source& s) const;

    // What a write or a replacement of the file changes. The link count tells
    // a file renamed over or removed, however coarse the file system's clock.
    struct state {
        std::uint64_t dev = 0, ino = 0, links = 0, size = 0;
        std::int64_t mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
        bool operator==(const state&) const = default;
    };

private:
    struct seen {
        std::string name;
        state first;
    };
    std::vector<seen> files_;
};

}  // namespace pktlog
