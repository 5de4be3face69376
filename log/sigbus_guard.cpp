#include "log/sigbus_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

namespace pktlog {

namespace {

// Room for the store's 18 arrays several times over (arrays being replaced
// during a load, tests holding their own); a full table only means no mapping.
constexpr int max_guarded = 64;

// One guarded mapping. The handler reads the table at any moment, so every
// field is a lock-free atomic: length and file first, base last; base 0 is a
// free entry.
struct guarded {
    std::atomic<std::uintptr_t> base{0};
    std::atomic<std::size_t> length{0};
    std::atomic<std::uint64_t> dev{0};
    std::atomic<std::uint64_t> ino{0};
    std::atomic<bool> reported{false};  // the notice for this file was printed
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
              std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<std::uint64_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

// Process-wide by nature: a signal handler has no other way to find them.
guarded table[max_guarded];
struct sigaction previous_action;

constexpr char notice[] = "Log file changed on disk: its packets can no longer be read\n";

void write_notice() {
    std::size_t done = 0;
    while (done < sizeof notice - 1) {
        const ssize_t r = write(STDOUT_FILENO, notice + done, sizeof notice - 1 - done);
        if (r <= 0) return;
        done += static_cast<std::size_t>(r);
    }
}

// Marks every mapping of the file of entry e as reported; true when none was before.
bool claim_report(const guarded& e) {
    const std::uint64_t dev = e.dev.load(), ino = e.ino.load();
    bool first = true;
    for (guarded& g : table) {
        if (g.base.load(std::memory_order_acquire) != 0 && g.dev.load() == dev &&
            g.ino.load() == ino && g.reported.exchange(true))
            first = false;
    }
    return first;
}

void on_sigbus(int sig, siginfo_t* info, void*) {
    const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (guarded& e : table) {
        const std::uintptr_t base = e.base.load(std::memory_order_acquire);
        if (base == 0 || addr < base || addr - base >= e.length.load()) continue;
        // Zero pages in place of the file's: same address, still read-only.
        void* p = mmap(reinterpret_cast<void*>(base), e.length.load(), PROT_READ,
                       MAP_FIXED | MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
        if (p == MAP_FAILED) break;
        if (claim_report(e)) write_notice();
        return;  // the read is retried and sees zeros
    }
    // Not ours: the earlier action takes it. A fault comes back when the
    // instruction is retried; a signal that was sent must be sent again.
    sigaction(sig, &previous_action, nullptr);
    if (info->si_code <= 0) raise(sig);
}

bool install_handler() {
    if (sigaction(SIGBUS, nullptr, &previous_action) != 0) return false;
    struct sigaction sa {};
    sa.sa_sigaction = on_sigbus;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGBUS, &sa, nullptr) == 0;
}

}  // namespace

bool guard_mapping(void* base, std::size_t length, file_identity id) {
    static const bool installed = install_handler();
    if (!installed || !base || length == 0) return false;
    for (guarded& e : table) {
        if (e.base.load(std::memory_order_relaxed) != 0) continue;
        e.length.store(length);
        e.dev.store(id.dev);
        e.ino.store(id.ino);
        e.reported.store(false);
        e.base.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_release);
        return true;
    }
    return false;
}

void unguard_mapping(void* base) {
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    for (guarded& e : table) {
        if (e.base.load(std::memory_order_relaxed) != b) continue;
        e.base.store(0, std::memory_order_release);
        e.length.store(0);
        return;
    }
}

}  // namespace pktlog
