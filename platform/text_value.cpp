#include "platform/text_value.h"

#include <limits>

namespace platform {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading white space, an optional sign, the leading digits; the value is
// clamped to [lo, hi] as soon as it passes either end.
template <class Int>
Int leadingInteger(std::string_view text) {
    constexpr Int hi = std::numeric_limits<Int>::max();
    constexpr Int lo = std::numeric_limits<Int>::min();
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    Int value = 0;  // accumulated towards the sign, so lo is reachable
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const Int digit = static_cast<Int>(text[i] - '0');
        if (negative) {
            if (value < (lo + digit) / 10) return lo;
            value = static_cast<Int>(value * 10 - digit);
        } else {
            if (value > (hi - digit) / 10) return hi;
            value = static_cast<Int>(value * 10 + digit);
        }
    }
    return value;
}

}  // namespace

std::int32_t intValue(std::string_view text) { return leadingInteger<std::int32_t>(text); }

std::int64_t longLongValue(std::string_view text) { return leadingInteger<std::int64_t>(text); }

}  // namespace platform
