#include "log/filter_plugins.h"

#include <dlfcn.h>

namespace pktlog {

void prepare_filter_plugins() {
    // Debian's LZF plugin is not linked against liblzf: it needs lzf_decompress global.
    // Kept open for the process; null where liblzf is not installed.
    static void* const lzf = dlopen("liblzf.so.1", RTLD_NOW | RTLD_GLOBAL);
    (void)lzf;
}

}  // namespace pktlog
