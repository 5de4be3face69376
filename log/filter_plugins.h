#pragma once
// Makes HDF5's packaged compression filter plugins usable by the loader.

namespace pktlog {

// Loads what the installed filter plugins need from the process's global symbols, once per
// process; later calls do nothing. Where a library is not installed, nothing happens and a
// dataset using its filter stays unreadable.
void prepare_filter_plugins();

}  // namespace pktlog
