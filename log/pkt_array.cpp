#include "log/pkt_array.h"

#include <sys/mman.h>

namespace pktlog {

namespace {
// Below this a huge page would mostly be wasted.
constexpr std::size_t huge_page_threshold = std::size_t{2} << 20;
}  // namespace

void* map_array_bytes(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Only a hint: without transparent huge pages the mapping still works.
    if (bytes >= huge_page_threshold) madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

void unmap_array_bytes(void* p, std::size_t bytes) {
    if (p) munmap(p, bytes);
}

}  // namespace pktlog
