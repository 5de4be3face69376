// Store arrays: mapped zero-filled at their final size, also past the huge-page threshold.

#include "log/pkt_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class PktArraySize : public testing::TestWithParam<std::size_t> {};

TEST_P(PktArraySize, IsZeroedAndWritableToTheLastElement) {
    const std::size_t n = GetParam();
    pktlog::pkt_array<std::uint64_t> a(n);
    ASSERT_TRUE(a.allocated());
    ASSERT_EQ(a.size(), n);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(a[n - 1], 0u);
    a[n - 1] = 2;
    a[0] = 1;
    pktlog::pkt_array<std::uint64_t> moved = std::move(a);
    EXPECT_FALSE(a.allocated());
    EXPECT_EQ(moved[0], 1u);
    EXPECT_EQ(moved[n - 1], n == 1 ? 1u : 2u);
}

// One element, one page, just past 2 MiB (huge pages asked for), an odd size above that.
INSTANTIATE_TEST_SUITE_P(Loader, PktArraySize,
                         testing::Values(1, 512, (std::size_t{2} << 20) / 8 + 1, 3'000'001));

TEST(Loader, EmptyArrayHoldsNoMemory) {
    pktlog::pkt_array<std::uint16_t> a(0);
    EXPECT_FALSE(a.allocated());
    EXPECT_EQ(a.size(), 0u);
}

}  // namespace
