// Node names from arbitrary link-name bytes become valid UTF-8.

#include "log/utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The field in holds the raw link-name bytes, and out holds the exact string utf8_with_replacement
// must return for them.
struct utf8_case {
    const char* label;
    std::string in, out;
};
// Test names in ctest show the row label, not the row's bytes.
void PrintTo(const utf8_case& row, std::ostream* os) { *os << row.label; }

// U+FFFD encoded as UTF-8; the rows build their expected outputs by concatenating it.
const std::string fffd = "\xEF\xBF\xBD";

class Utf8Replacement : public testing::TestWithParam<utf8_case> {};

TEST_P(Utf8Replacement, ReplacesEachIllFormedSubpart) {
    EXPECT_EQ(pktlog::utf8_with_replacement(GetParam().in), GetParam().out);
}

// Each row expects one U+FFFD per maximal ill-formed subpart. A byte that can never start a valid
// sequence, as in an overlong form, a surrogate or a lead past U+10FFFF, gets one replacement per
// byte, so \xC0\xAF yields two. A valid but cut-off prefix such as \xE2\x82 yields a single
// replacement, and the ASCII byte after it survives. The "\xFF" "b" split stops b from being read
// as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Loader, Utf8Replacement,
    testing::Values(utf8_case{"ascii", "node_a", "node_a"}, utf8_case{"empty", "", ""},
                    utf8_case{"valid_two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                              "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                    utf8_case{"highest_code_point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                    utf8_case{"lone_byte_ff",
                              "a\xFF"
                              "b",
                              "a" + fffd + "b"},
                    utf8_case{"lone_continuation", "\x80", fffd},
                    utf8_case{"overlong_two_bytes", "\xC0\xAF", fffd + fffd},
                    utf8_case{"overlong_three_bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
                    utf8_case{"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
                    utf8_case{"past_10ffff", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
                    utf8_case{"truncated_then_ascii", "\xE2\x82x", fffd + "x"},
                    utf8_case{"truncated_at_end", "ab\xF0\x9F\x98", "ab" + fffd},
                    utf8_case{"f5_lead", "\xF5\x80", fffd + fffd}),
    [](const auto& row) { return std::string(row.param.label); });

}  // namespace
