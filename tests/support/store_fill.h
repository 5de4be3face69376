#pragma once
// Puts packets straight into the store, for tests of what reads it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "log/pkt_log.h"

namespace fixture {

struct Pkt {
    std::uint64_t t = 0;
    std::uint16_t w = 0;
    std::uint16_t y0 = 0;
    std::uint16_t y1 = 0;
    std::uint32_t c = 0;
    std::uint64_t id = 0;
};

// Fills slot `slot` (arrays allocated as the loader does; the counts and the
// names are the caller's).
inline void fill_slot(int slot, const std::vector<Pkt>& pkts) {
    pktlog::node_pkts& s = pktlog::pkt_log.slots[slot];
    const std::size_t n = pkts.size();
    s = pktlog::node_pkts{};
    s.n_pkts = static_cast<std::uint32_t>(n);
    s.pkt_t = pktlog::pkt_array<std::uint64_t>(n);
    s.pkt_w = pktlog::pkt_array<std::uint16_t>(n);
    s.pkt_y0 = pktlog::pkt_array<std::uint16_t>(n);
    s.pkt_y1 = pktlog::pkt_array<std::uint16_t>(n);
    s.pkt_c = pktlog::pkt_array<std::uint32_t>(n);
    s.pkt_id = pktlog::pkt_array<std::uint64_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        s.pkt_t[i] = pkts[i].t;
        s.pkt_w[i] = pkts[i].w;
        s.pkt_y0[i] = pkts[i].y0;
        s.pkt_y1[i] = pkts[i].y1;
        s.pkt_c[i] = pkts[i].c;
        s.pkt_id[i] = pkts[i].id;
    }
}

}  // namespace fixture
