/*
 * Rewrites a byte string as well-formed UTF-8 in one pass. ASCII bytes pass through, and each lead
 * byte fixes a sequence length and the allowed range of its second byte. A sequence that breaks
 * off is replaced by one U+FFFD.
 */
#include "log/utf8.h"

namespace pktlog {

namespace {
constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }
}  // namespace

std::string utf8_with_replacement(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(s[i++]);
            continue;
        }
        // Sequence length and the allowed range of the second byte; the narrowed ranges
        // exclude overlong forms, surrogates and code points past U+10FFFF.
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (in(b, 0xC2, 0xDF))
            len = 2;
        else if (b == 0xE0) {
            len = 3;
            lo = 0xA0;
        } else if (in(b, 0xE1, 0xEC) || in(b, 0xEE, 0xEF))
            len = 3;
        else if (b == 0xED) {
            len = 3;
            hi = 0x9F;
        } else if (b == 0xF0) {
            len = 4;
            lo = 0x90;
        } else if (in(b, 0xF1, 0xF3))
            len = 4;
        else if (b == 0xF4) {
            len = 4;
            hi = 0x8F;
        }

        std::size_t j = i + 1;
        // Example: E2 82 at the end of input accepts 82, then runs out before the third byte, so j
        // = i + 2 and both bytes become a single U+FFFD.
        if (len != 0 && j < s.size() && in(static_cast<unsigned char>(s[j]), lo, hi)) {
            ++j;
            while (j < i + len && j < s.size() && in(static_cast<unsigned char>(s[j]), 0x80, 0xBF))
                ++j;
        }
        if (len != 0 && j == i + len) {
            out.append(s.substr(i, len));
        } else {
            out.append(replacement);
        }
        // j starts at i + 1, so every step consumes at least one byte; a stray continuation or
        // invalid lead byte (len 0) becomes its own U+FFFD.
        i = j;
    }
    return out;
}

}  // namespace pktlog
