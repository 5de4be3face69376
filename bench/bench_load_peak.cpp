// bench_load_peak FILE: loads FILE into the store in a fresh process and
// prints one line "baseline_kib peak_kib store_bytes result": the resident
// peak before the load (after HDF5's own start-up), the peak after it, the
// store's own size (26 bytes per packet) and load_data's result. The load's
// own lines go to /dev/null.

#include <hdf5.h>

#include <cstdint>
#include <cstdio>

#include "bench/process_util.h"
#include "log/loader.h"
#include "log/pkt_log.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_load_peak FILE\n");
        return 2;
    }
    H5open();
    const std::int64_t baseline = bench::status_kib("VmHWM");
    int result;
    {
        bench::QuietStdout quiet;
        result = pktlog::load_data(argv[1]);
    }
    const std::int64_t peak = bench::status_kib("VmHWM");
    std::uint64_t store = 0;
    for (int k = 0; k < pktlog::pkt_log.n_nodes_view; ++k)
        store += std::uint64_t{26} * pktlog::pkt_log.slots[k].n_pkts;
    std::printf("%lld %lld %llu %d\n", static_cast<long long>(baseline), static_cast<long long>(peak),
                static_cast<unsigned long long>(store), result);
    return result == 0 ? 0 : 1;
}
