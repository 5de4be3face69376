#include "log/loader.h"

#include <cstdio>

namespace pktlog {

int load_data(const char* path) {
    std::printf("Loading data from %s\n", path);
    std::fflush(stdout);
    return -1;
}

herr_t load_node(hid_t, const char*, const H5L_info_t*, void*) { return -1; }

}  // namespace pktlog
