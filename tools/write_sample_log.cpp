// write_sample_log OUT.h5 [packets_per_node]
// Writes a sample packet log of three nodes for trying the viewer: sorted times past 2^32,
// several frame colours, identifiers below and above 4096. The same output for the same count.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/sample_density.h"
#include "tools/sample_log.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUT.h5 [packets_per_node]\n", argv[0]);
        return 2;
    }
    std::uint32_t n = sample::default_pkts_per_node;
    if (argc == 3) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long v = std::strtoull(argv[2], &end, 10);
        if (errno != 0 || *end != '\0' || end == argv[2] || v == 0 || v > UINT32_MAX) {
            std::fprintf(stderr, "packets_per_node must be a number from 1 to %u\n", UINT32_MAX);
            return 2;
        }
        n = static_cast<std::uint32_t>(v);
    }

    sample::written_log log;
    std::string failed;
    if (!sample::write_sample_log(argv[1], 3, n, log, failed)) {
        std::fprintf(stderr, "cannot %s\n", failed.c_str());
        return 1;
    }
    std::printf("Wrote %u packets per node for 3 nodes to %s\n", n, argv[1]);
    return 0;
}
