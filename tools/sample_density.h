#pragma once
// The sample log's packet density, shared by the sample writer and the benchmarks.
//
// At the viewer's starting magnification (0.01) a 1600-pixel window spans 160000 time units;
// packets come in short bursts (a frame and its acknowledgement) separated by idle gaps, about
// 2800 units apart on average, so such a window shows some tens of packets per node.
// Deterministic for a given seed on every platform (own generator, integer arithmetic
// except for the exponential gaps).

#include <cmath>
#include <cstdint>
#include <vector>

namespace sample {

inline constexpr std::uint64_t t_start = 5'000'000'000;  // past 2^32
inline constexpr std::uint32_t default_pkts_per_node = 300'000;

// Colour words 0xAARRGGBB by frame kind.
inline constexpr std::uint32_t colour_data = 0xFF1F77B4;
inline constexpr std::uint32_t colour_ack = 0xFF2CA02C;
inline constexpr std::uint32_t colour_beacon = 0xFFFF7F0E;
inline constexpr std::uint32_t colour_retry = 0xFFD62728;
inline constexpr std::uint32_t colour_mgmt = 0xFF9467BD;

struct node_packets {
    std::vector<std::uint64_t> t;
    std::vector<std::uint16_t> w, y0, y1;
    std::vector<std::uint32_t> c;
    std::vector<std::uint64_t> id;
};

// splitmix64: small, fast and the same everywhere.
struct rng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // In [lo, hi].
    std::uint32_t uniform(std::uint32_t lo, std::uint32_t hi) {
        return lo + static_cast<std::uint32_t>(next() % (std::uint64_t{hi} - lo + 1));
    }
    // In (0, 1].
    double unit() { return (static_cast<double>(next() >> 11) + 1.0) / 9007199254740992.0; }
};

// n packets of one node: sorted start times from about t_start, widths in the hundreds to a few
// thousand, bounds within the node's band (y0 2000-3000, y1 up to 12000), identifiers below
// 4096 for acknowledgements and beacons (MAC sequence number only) and above for data frames
// (a frame counter above the 12-bit sequence number).
inline node_packets generate_node(std::uint32_t n, std::uint64_t seed) {
    node_packets p;
    p.t.reserve(n);
    p.w.reserve(n);
    p.y0.reserve(n);
    p.y1.reserve(n);
    p.c.reserve(n);
    p.id.reserve(n);

    rng r{seed};
    std::uint64_t t = t_start + r.uniform(0, 5000);
    std::uint64_t frame_counter = 1;
    std::uint32_t seq = r.uniform(0, 4095);
    bool ack_due = false;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint16_t w;
        std::uint32_t c;
        std::uint64_t id;
        if (ack_due) {
            w = static_cast<std::uint16_t>(r.uniform(100, 300));
            c = colour_ack;
            id = seq;
            ack_due = false;
        } else {
            const std::uint32_t kind = r.uniform(0, 99);
            seq = (seq + 1) & 0xFFF;
            if (kind < 8) {
                w = static_cast<std::uint16_t>(r.uniform(400, 900));
                c = colour_beacon;
                id = seq;
            } else if (kind < 14) {
                w = static_cast<std::uint16_t>(r.uniform(300, 1200));
                c = colour_mgmt;
                id = (frame_counter++ << 12) | seq;
            } else {
                w = static_cast<std::uint16_t>(r.uniform(500, 3500));
                c = kind < 22 ? colour_retry : colour_data;
                id = (frame_counter++ << 12) | seq;
                ack_due = true;
            }
        }
        const std::uint16_t y0 = static_cast<std::uint16_t>(r.uniform(2000, 3000));
        const std::uint16_t y1 = static_cast<std::uint16_t>(y0 + r.uniform(800, 12000u - y0));
        p.t.push_back(t);
        p.w.push_back(w);
        p.y0.push_back(y0);
        p.y1.push_back(y1);
        p.c.push_back(c);
        p.id.push_back(id);

        // An acknowledgement follows its frame after a short inter-frame space; otherwise an
        // idle gap with an exponential length (mean about 4000 units).
        const std::uint64_t end = t + w;
        if (ack_due)
            t = end + r.uniform(16, 60);
        else
            t = end + static_cast<std::uint64_t>(-std::log(r.unit()) * 3200.0) + r.uniform(0, 400);
    }
    return p;
}

}  // namespace sample
