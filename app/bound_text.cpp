#include "app/bound_text.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace app {

std::int64_t truncate_bound(double v) {
    // Converting a double outside the target range is undefined behaviour,
    // and times past 2^63 can occur in a log of 64-bit times.
    if (std::isnan(v)) return 0;
    if (v >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    if (v < -0x1p63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::string bound_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(truncate_bound(v)));
    return buf;
}

}  // namespace app
