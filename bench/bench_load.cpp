// Loading: load_data on generated logs of 3 nodes x 1 M and x 10 M packets,
// side by side with the plain floor (the six datasets read whole into fresh
// buffers) and the warm limit (the same reads into touched buffers), and the
// resident peak of a load in a fresh process.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "bench/log_files.h"
#include "bench/process_util.h"
#include "bench/reference_reads.h"
#include "log/loader.h"
#include "log/pkt_log.h"
#include "log/raw_copy.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Fresh memory is the floor's main cost and varies a lot here: a virtual
// machine's host backs a guest page only when it is first touched, and takes
// back pages that stay free for a few seconds. Hence several iterations per
// repetition (MinTime) for the large log.
//
// One iteration runs the floor, the warm read and the load on the same file,
// so the three figures share the page cache state and the machine's mood;
// the iteration's time is the load's.
void BM_Load(benchmark::State& state) {
    const auto per_node = static_cast<std::uint32_t>(state.range(0));
    const bench::LogFile& log = bench::generated_log(3, per_node);
    bench::ReadBuffers warm = bench::ReadBuffers::for_log(log, true);
    double load_s = 0, floor_s = 0, warm_s = 0;

    for (auto _ : state) {
        pktlog::reset_pkt_log();  // frees the previous load's arrays, untimed

        auto t0 = clock_type::now();
        bench::ReadBuffers fresh = bench::read_into_fresh(log);
        floor_s += bench::seconds_since(t0);
        fresh.release();

        t0 = clock_type::now();
        bench::read_into(log, warm);
        warm_s += bench::seconds_since(t0);

        int result;
        double s;
        {
            bench::QuietStdout quiet;
            t0 = clock_type::now();
            result = pktlog::load_data(log.path.c_str());
            s = bench::seconds_since(t0);
        }
        if (result != 0 || pktlog::pkt_log.n_nodes_view != 3) {
            state.SkipWithError("load_data failed");
            break;
        }
        load_s += s;
        state.SetIterationTime(s);
    }
    pktlog::reset_pkt_log();
    state.counters["threads"] = pktlog::raw_copier::pool_size();

    const double pkts = static_cast<double>(log.total_pkts) * static_cast<double>(state.iterations());
    state.counters["load_pkt/s"] = load_s > 0 ? pkts / load_s : 0;
    state.counters["floor_pkt/s"] = floor_s > 0 ? pkts / floor_s : 0;
    state.counters["warm_pkt/s"] = warm_s > 0 ? pkts / warm_s : 0;
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = 1e3 * load_s / n;
    state.counters["floor_ms"] = 1e3 * floor_s / n;
    state.counters["warm_ms"] = 1e3 * warm_s / n;
    state.counters["load/floor"] = floor_s > 0 ? load_s / floor_s : 0;
    state.counters["load/warm"] = warm_s > 0 ? load_s / warm_s : 0;
}

// The load alone (the store reset between iterations, untimed), for
// profiling the loader without the references' samples.
void BM_LoadOnly(benchmark::State& state) {
    const auto per_node = static_cast<std::uint32_t>(state.range(0));
    const bench::LogFile& log = bench::generated_log(3, per_node);
    for (auto _ : state) {
        state.PauseTiming();
        pktlog::reset_pkt_log();
        state.ResumeTiming();
        int result;
        {
            bench::QuietStdout quiet;
            result = pktlog::load_data(log.path.c_str());
        }
        if (result != 0) {
            state.SkipWithError("load_data failed");
            break;
        }
    }
    pktlog::reset_pkt_log();
    state.counters["pkt/s"] = benchmark::Counter(
        static_cast<double>(log.total_pkts) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The two references alone, for runs that look at the HDF5 side only.
void BM_ReadReferences(benchmark::State& state) {
    const auto per_node = static_cast<std::uint32_t>(state.range(0));
    const bench::LogFile& log = bench::generated_log(3, per_node);
    bench::ReadBuffers warm = bench::ReadBuffers::for_log(log, true);
    double floor_s = 0, warm_s = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        bench::ReadBuffers fresh = bench::read_into_fresh(log);
        const double s = bench::seconds_since(t0);
        floor_s += s;
        fresh.release();
        t0 = clock_type::now();
        bench::read_into(log, warm);
        warm_s += bench::seconds_since(t0);
        state.SetIterationTime(s);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = 1e3 * floor_s / n;
    state.counters["warm_ms"] = 1e3 * warm_s / n;
    state.counters["warm/floor"] = floor_s > 0 ? warm_s / floor_s : 0;
}

// Peak resident memory needs a process that has loaded nothing before: each
// iteration runs bench_load_peak on the file and reads its one line. Its
// time is the child's whole run. With idle_s > 0 the child starts only after
// that many idle seconds, long enough for the host to take back the memory
// just freed: what an application start sees.
void BM_LoadPeakMemory(benchmark::State& state) {
    const auto per_node = static_cast<std::uint32_t>(state.range(0));
    const auto idle = std::chrono::seconds(state.range(1));
    const bench::LogFile& log = bench::generated_log(3, per_node);
    const std::string cmd = "'" + bench::executable_dir() + "/bench_load_peak' '" + log.path + "'";
    long long baseline = 0, peak = 0, store = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(idle);
        state.ResumeTiming();
        const auto t0 = clock_type::now();
        std::unique_ptr<FILE, int (*)(FILE*)> child(popen(cmd.c_str(), "r"), pclose);
        int result = -1;
        if (!child || std::fscanf(child.get(), "%lld %lld %lld %d", &baseline, &peak, &store, &result) != 4 ||
            result != 0) {
            state.SkipWithError("bench_load_peak failed");
            break;
        }
        child.reset();
        state.SetIterationTime(bench::seconds_since(t0));
    }
    constexpr double mib = 1024.0 * 1024.0;
    const double base_b = static_cast<double>(baseline) * 1024.0, peak_b = static_cast<double>(peak) * 1024.0;
    state.counters["baseline_MiB"] = base_b / mib;
    state.counters["store_MiB"] = static_cast<double>(store) / mib;
    state.counters["peak_MiB"] = peak_b / mib;
    state.counters["peak/(store+base)"] = peak_b / (static_cast<double>(store) + base_b);
}

BENCHMARK(BM_Load)->ArgName("pkts_per_node")->Arg(1'000'000)->Arg(10'000'000)->UseManualTime()->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOnly)->ArgName("pkts_per_node")->Arg(1'000'000)->Arg(10'000'000)->UseRealTime()->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReferences)->ArgName("pkts_per_node")->Arg(1'000'000)->Arg(10'000'000)
    ->UseManualTime()->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPeakMemory)->ArgNames({"pkts_per_node", "idle_s"})->Args({1'000'000, 0})
    ->Args({10'000'000, 0})->Args({10'000'000, 3})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A fixed threshold keeps every large buffer a fresh mapping: glibc would
    // otherwise raise it after the first free and hand the floor's next
    // buffers out of already-touched heap memory.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
