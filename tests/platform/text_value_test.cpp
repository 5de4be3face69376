/*
 * Checks intValue and longLongValue on the same strings. Leading whitespace is skipped, and one
 * optional sign counts only if digits follow it directly. Digits are read up to the first
 * non-digit, and text with no such digits gives 0. Values beyond the type's range clamp to its
 * limits instead of wrapping.
 */
#include "platform/text_value.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace platform {
namespace {

struct TextCase {
    const char* text;
    std::int32_t asInt;
    std::int64_t asLongLong;
};

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLongMin = std::numeric_limits<std::int64_t>::min();

// For example, "2147483648" is one past the int maximum, so intValue gives kIntMax while
// longLongValue holds it exactly.
constexpr std::array<TextCase, 25> kTexts{{
    {"", 0, 0},
    {"abc", 0, 0},
    {"   ", 0, 0},
    {"-", 0, 0},
    {"+-5", 0, 0},
    {"5000", 5000, 5000},
    {"  \t\n 42", 42, 42},
    {"\v-8", -8, -8},
    {"\f+9", 9, 9},
    {"\r\n31", 31, 31},
    {"+17", 17, 17},
    {"-5", -5, -5},
    {"007", 7, 7},
    {"12.9", 12, 12},
    {"99abc", 99, 99},
    {"1 2", 1, 1},
    {" - 3", 0, 0},
    {"2147483647", kIntMax, 2147483647},
    {"2147483648", kIntMax, 2147483648LL},
    {"-2147483648", kIntMin, -2147483648LL},
    {"-2147483649", kIntMin, -2147483649LL},
    {"9223372036854775807", kIntMax, kLongMax},
    {"9223372036854775808", kIntMax, kLongMax},
    {"-9223372036854775808", kIntMin, kLongMin},
    {"-99999999999999999999999", kIntMin, kLongMin},
}};

class TextValueTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextValueTest, ReadsLeadingInteger) {
    EXPECT_EQ(intValue(GetParam().text), GetParam().asInt);
    EXPECT_EQ(longLongValue(GetParam().text), GetParam().asLongLong);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextValueTest, ::testing::ValuesIn(kTexts));

}  // namespace
}  // namespace platform
