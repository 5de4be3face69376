#pragma once
// The process-wide packet log store: filled once by the loader, read by the
// timeline view on every redraw (without copies).

#include <cstdint>
#include <string>
#include <vector>

#include "log/pkt_array.h"

namespace pktlog {

inline constexpr int MAX_NODES = 3;

// One node's packets: n_pkts elements in each of six parallel arrays.
struct node_pkts {
    std::uint32_t n_pkts = 0;
    pkt_array<std::uint64_t> pkt_t;   // start on the time axis (document x)
    pkt_array<std::uint16_t> pkt_w;   // width on the time axis
    pkt_array<std::uint16_t> pkt_y0;  // lower bound, from the band's offset
    pkt_array<std::uint16_t> pkt_y1;  // upper bound, from the band's offset
    pkt_array<std::uint32_t> pkt_c;   // colour word 0xAARRGGBB
    pkt_array<std::uint64_t> pkt_id;  // packet identifier
    // Set by the loader when pkt_t was found non-decreasing: only then may the
    // drawing seek to the first visible packet instead of scanning from 0.
    bool pkt_t_sorted = false;
};

struct pkt_log_store {
    std::int32_t n_nodes = 0;       // loader's running count; next slot to fill
    std::int32_t n_nodes_view = 0;  // published count that every redraw draws
    // Slot order; valid UTF-8. Made empty (room for three) by the view's init.
    std::vector<std::string> node_names;
    node_pkts slots[MAX_NODES];
};

extern pkt_log_store pkt_log;

// Returns the store to its process-start state. The application never calls
// it (a log is loaded once per process); tests load many fixtures in one.
void reset_pkt_log();

}  // namespace pktlog
