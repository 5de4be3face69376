#pragma once
// Keeps reads of the log file's mapped bytes from crashing the process.
//
// A read-only file mapping raises SIGBUS on a page that the file no longer
// holds (another process truncated it) or that cannot be read from disk. Once
// a mapping is guarded, such a SIGBUS swaps the whole mapping for zero pages
// at the same address, prints "Log file changed on disk: its packets can no
// longer be read" once per file, and the read goes on and sees zeros. A SIGBUS
// anywhere else gets the action that was in place before the guard.

#include <cstddef>
#include <cstdint>

namespace pktlog {

// Which file a mapping shows (st_dev, st_ino): the notice is printed once per file.
struct file_identity {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
};

// Registers the mapping [base, base + length) of the file `id`, installing the
// handler on first use. Returns false when the fixed table is full or the
// handler cannot be installed: the caller must then not use the mapping.
bool guard_mapping(void* base, std::size_t length, file_identity id);

// Forgets the mapping that starts at base; call before unmapping it.
void unguard_mapping(void* base);

}  // namespace pktlog
