/*
 * Defines the packet log store; resetting assigns each slot an empty node_pkts, unmapping its
 * arrays.
 */
#include "log/pkt_log.h"

namespace pktlog {

pkt_log_store pkt_log;

void reset_pkt_log() {
    pkt_log.n_nodes = 0;
    pkt_log.n_nodes_view = 0;
    pkt_log.node_names.clear();
    for (node_pkts& s : pkt_log.slots) s = node_pkts{};
}

}  // namespace pktlog
