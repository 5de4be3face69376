#pragma once
// Small process helpers shared by the benchmark programs.

#include <chrono>
#include <cstdint>
#include <string>

namespace bench {

// Resident set figures of this process from /proc/self/status, in KiB
// (-1 when the line is missing).
std::int64_t status_kib(const char* field);  // "VmHWM", "VmRSS"

// Sends standard output to /dev/null while alive (the loader prints lines).
class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

// The folder of the running executable, for finding its sibling programs.
std::string executable_dir();

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace bench
