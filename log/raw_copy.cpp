#include "log/raw_copy.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <system_error>

#include "log/h5_handle.h"

namespace pktlog {

namespace {

// The dataset's raw bytes lie in one place in the file: contiguous layout, no
// filter, no external storage. Asked before H5Dget_offset, which has no
// meaning for other layouts.
bool plain_contiguous(hid_t dset) {
    h5_handle dcpl(H5Dget_create_plist(dset), H5Pclose);
    return dcpl && H5Pget_layout(dcpl.get()) == H5D_CONTIGUOUS &&
           H5Pget_nfilters(dcpl.get()) == 0 && H5Pget_external_count(dcpl.get()) == 0;
}

bool stored_as(hid_t dset, hid_t mem_type) {
    h5_handle type(H5Dget_type(dset), H5Tclose);
    return type && H5Tequal(type.get(), mem_type) > 0;
}

// Pieces small enough to spread a node over the pool, large enough that a
// pread's cost is the copy.
constexpr std::uint64_t min_piece = 256 << 10, max_piece = 8 << 20, piece_align = 64 << 10;

bool read_fully(int fd, char* dest, std::uint64_t offset, std::uint64_t bytes) {
    while (bytes > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 1 << 30));
        const ssize_t r = pread(fd, dest, want, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;  // 0: the file ends before the range does
        dest += r;
        offset += static_cast<std::uint64_t>(r);
        bytes -= static_cast<std::uint64_t>(r);
    }
    return true;
}

}  // namespace

raw_read raw_range_of(hid_t dset, hid_t mem_type, hsize_t n, const file_watch::source& src,
                      raw_range& out) {
    // The memory types are little-endian; a big-endian host converts.
    if constexpr (std::endian::native != std::endian::little) return raw_read::h5dread;
    if (n == 0 || !plain_contiguous(dset) || !stored_as(dset, mem_type)) return raw_read::h5dread;
    const std::uint64_t bytes = n * H5Tget_size(mem_type);  // n < 2^32, at most 8 bytes each
    if (H5Dget_storage_size(dset) != bytes) return raw_read::h5dread;

    // The file's size now: it may have shrunk since the watch first saw it.
    struct stat st {};
    if (src.file < 0 || fstat(src.fd, &st) != 0 || !S_ISREG(st.st_mode)) return raw_read::h5dread;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Unallocated storage reads as HADDR_UNDEF (shifted by the user block's
    // size), hence the lower bound. H5Dread refuses data past the end of
    // allocation even where the file holds bytes there.
    const haddr_t offset = H5Dget_offset(dset);
    if (offset == HADDR_UNDEF || offset < src.userblock) return raw_read::h5dread;
    if (offset > src.eoa || bytes > src.eoa - offset) return raw_read::h5dread;
    // HDF5 checked at the open that the file reaches its end of allocation.
    if (offset > size || bytes > size - offset) return raw_read::fail;
    out = {src.fd, offset, bytes};
    return raw_read::copy;
}

unsigned raw_copier::pool_size() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return static_cast<unsigned>(std::clamp(cores, 1, 8));
}

raw_copier::raw_copier(std::span<raw_copy> jobs)
    : jobs_(jobs), failed_(std::make_unique<std::atomic<bool>[]>(jobs.size())) {
    const unsigned pool = pool_size();
    std::uint64_t total = 0;
    for (const raw_copy& j : jobs_) total += j.range.bytes;
    std::uint64_t piece_bytes = std::clamp(total / (pool * 4u), min_piece, max_piece);
    piece_bytes = (piece_bytes + piece_align - 1) / piece_align * piece_align;
    for (std::size_t k = 0; k < jobs_.size(); ++k) {
        failed_[k] = false;
        for (std::uint64_t from = 0; from < jobs_[k].range.bytes; from += piece_bytes)
            pieces_.push_back({k, from, std::min(piece_bytes, jobs_[k].range.bytes - from)});
    }
    // wait() makes the calling thread one more copier.
    const std::size_t helpers = std::min<std::size_t>(pool, pieces_.size());
    for (std::size_t i = 1; i < helpers; ++i) {
        try {
            workers_.emplace_back([this] { run_pieces(); });
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones running, and wait(), copy the rest
        }
    }
}

void raw_copier::run_pieces() {
    for (std::size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < pieces_.size();) {
        const piece& p = pieces_[i];
        const raw_copy& j = jobs_[p.job];
        if (failed_[p.job].load(std::memory_order_relaxed)) continue;
        if (!read_fully(j.range.fd, static_cast<char*>(j.dest) + p.from, j.range.offset + p.from,
                        p.bytes))
            failed_[p.job] = true;
    }
}

void raw_copier::wait() {
    if (done_) return;
    run_pieces();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    for (std::size_t k = 0; k < jobs_.size(); ++k) jobs_[k].ok = !failed_[k];
    done_ = true;
}

}  // namespace pktlog
