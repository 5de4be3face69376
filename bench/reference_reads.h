#pragma once
// The two references a load is measured against: the same six datasets per
// node read whole with H5Dread into the loader's memory types, once into
// freshly allocated buffers (the plain floor) and once into buffers that are
// already allocated and touched (the warm limit). Both open and close the
// file like a load does.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/log_files.h"

namespace bench {

// One buffer per dataset, six per node in the loader's order.
class ReadBuffers {
public:
    ReadBuffers() = default;
    ~ReadBuffers();
    ReadBuffers(const ReadBuffers&) = delete;
    ReadBuffers& operator=(const ReadBuffers&) = delete;
    ReadBuffers(ReadBuffers&& o) noexcept;
    ReadBuffers& operator=(ReadBuffers&& o) noexcept;

    // Allocated with malloc at the sizes the log needs; touched (written
    // once, page by page) when `touch` is set.
    static ReadBuffers for_log(const LogFile& log, bool touch);
    void* at(std::size_t node, std::size_t field) const { return bufs_[node * 6 + field]; }
    void release();
    void adopt(void* p) { bufs_.push_back(p); }  // frees p with the rest

private:
    std::vector<void*> bufs_;
};

// The floor: allocates fresh buffers and reads into them; returns them so
// that freeing stays outside the timed part.
ReadBuffers read_into_fresh(const LogFile& log);
// The warm limit: reads into `bufs`, from ReadBuffers::for_log(log, true).
void read_into(const LogFile& log, const ReadBuffers& bufs);

}  // namespace bench
