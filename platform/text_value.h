#pragma once
// Reading integers out of text fields the way a text field's intValue does:
// leading white space, an optional sign, the leading decimal digits; 0 where
// there are none; saturating at the ends of the range.

#include <cstdint>
#include <string_view>

namespace platform {

std::int32_t intValue(std::string_view text);
std::int64_t longLongValue(std::string_view text);

}  // namespace platform
