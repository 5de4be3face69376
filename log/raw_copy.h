#pragma once
// The loader's fast path. A dataset whose bytes in the file are exactly its
// store array's (contiguous, unfiltered, allocated, stored in the memory type)
// is copied with pread straight into the array, in pieces spread over a few
// threads. HDF5 is only asked where the bytes lie, from the loading thread;
// the copying threads never call it (HDF5 1.10 is not thread-safe).

#include <hdf5.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "log/file_watch.h"

namespace pktlog {

// Where a dataset's elements lie in the file HDF5 reads them from.
struct raw_range {
    int fd = -1;               // HDF5's own descriptor of that file, valid while dset is open
    std::uint64_t offset = 0;  // from the file's first byte, user block included
    std::uint64_t bytes = 0;
};

// How the loader is to read a dataset; nothing is printed.
enum class raw_read {
    copy,     // out holds the range: the n elements lie as they are, inside the file
    h5dread,  // stored otherwise, not read through plain POSIX I/O, or past HDF5's end of
              // allocation (HDF5 itself refuses those bytes)
    fail,     // inside HDF5's end of allocation but past the file's end: the file shrank
              // since HDF5 opened it, and H5Dread would give zeros for the bytes cut off
};

// Where the n elements of dset, in mem_type, lie in src, the file dset lives
// in, when they are stored as they are in one range.
raw_read raw_range_of(hid_t dset, hid_t mem_type, hsize_t n, const file_watch::source& src,
                      raw_range& out);

// One range to copy into dest, which holds range.bytes.
struct raw_copy {
    raw_range range;
    void* dest = nullptr;
    bool ok = false;  // after wait(): every byte arrived
};

// Copies the jobs in pieces: worker threads start at once, and wait() has the
// calling thread take pieces too until none are left, then joins. A short
// read (the file shrank) or a read error leaves that job's ok false.
class raw_copier {
public:
    explicit raw_copier(std::span<raw_copy> jobs);
    ~raw_copier() { wait(); }
    raw_copier(const raw_copier&) = delete;
    raw_copier& operator=(const raw_copier&) = delete;

    void wait();

    // Threads used at most: one per core this process may run on, at most 8.
    static unsigned pool_size();

private:
    struct piece {
        std::size_t job;
        std::uint64_t from, bytes;  // within the job's range
    };
    void run_pieces();

    std::span<raw_copy> jobs_;
    std::vector<piece> pieces_;
    std::unique_ptr<std::atomic<bool>[]> failed_;  // per job
    std::atomic<std::size_t> next_{0};
    std::vector<std::thread> workers_;
    bool done_ = false;
};

}  // namespace pktlog
