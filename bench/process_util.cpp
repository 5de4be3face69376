/*
 * Reads memory figures from /proc/self/status, silences standard output for a scope by pointing
 * descriptor 1 at /dev/null, and finds the executable's folder through /proc/self/exe.
 */
#include "bench/process_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace bench {

std::int64_t status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t len = std::strlen(field);
    while (std::getline(in, line)) {
        // The colon test keeps a field from matching a longer name it prefixes; stoll skips the
        // spaces and stops at " kB".
        if (line.compare(0, len, field) == 0 && line.size() > len && line[len] == ':')
            return std::stoll(line.substr(len + 1));
    }
    return -1;
}

QuietStdout::QuietStdout() {
    // Flushing before swapping descriptors sends earlier buffered output to the real stdout.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
}

QuietStdout::~QuietStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
}

std::string executable_dir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

}  // namespace bench
