#pragma once
// What the time-window fields show for a bound of the clip view.

#include <cstdint>
#include <string>

namespace app {

// The bound (document units) truncated toward zero to a signed 64-bit
// integer: 12.9 -> 12, -1.5 -> -1. NaN gives 0; values beyond the 64-bit
// range saturate at its ends.
std::int64_t truncate_bound(double v);

// truncate_bound(v) in decimal ("%lld").
std::string bound_text(double v);

}  // namespace app
