#pragma once
// Reads one packet log file into the process-wide store (pkt_log).

#include <hdf5.h>

namespace pktlog {

// Prints the loading lines on standard output. Returns 0 when the walk of the
// root group completed, -1 otherwise (the groups read before stay loaded).
int load_data(const char* path);

// The root group walk's callback: reads one node group into the next slot.
// Returns 0 to go on, -1 to stop the walk. op_data is load_data's record of
// the files the load reads, or null: those files are then watched from this
// call on.
herr_t load_node(hid_t group, const char* name, const H5L_info_t* info, void* op_data);

}  // namespace pktlog
