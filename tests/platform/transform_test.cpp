#include "platform/transform.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <string>

namespace platform {
namespace {

struct TransformCase {
    const char* name;
    Rect bounds;
    Size viewport;
};

// Windows from a close-up to the whole of a 2^53-wide document.
constexpr std::array<TransformCase, 5> kTransforms{{
    {"unit scale", {0, 0, 800, 600}, {800, 600}},
    {"magnified 0.01", {5000, 0, 80000, 60000}, {800, 600}},
    {"zoomed in past pixels", {1234.5, 200, 12.5, 60000}, {800, 600}},
    {"far right at 1e12", {1e12, 0, 1000, 45500}, {1600, 900}},
    {"near 2^53", {9007199254740992.0 - 1e6, 0, 1e6, 45500}, {1600, 900}},
}};

class TransformTest : public ::testing::TestWithParam<TransformCase> {};

TEST_P(TransformTest, PixelsRoundTripThroughDocument) {
    const ViewTransform t{GetParam().bounds, GetParam().viewport};
    for (double px : {0.0, 0.5, 1.0, 399.25, t.viewport.width}) {
        for (double py : {0.0, 10.5, t.viewport.height}) {
            const Point back = t.toPixel(t.toDocument({px, py}));
            // Document x is absolute: near 2^53 its last place is 2 units,
            // which is what the pixel can come back off by.
            const double ulpPixels = std::abs(t.bounds.x) * 0x1p-52 * t.scaleX();
            EXPECT_NEAR(back.x, px, 1e-6 + 2 * ulpPixels) << px;
            EXPECT_NEAR(back.y, py, 1e-6) << py;
        }
    }
}

TEST_P(TransformTest, WindowEdgesMapToViewportEdgesWithYUpward) {
    const ViewTransform t{GetParam().bounds, GetParam().viewport};
    const Rect& b = t.bounds;
    // Bottom-left of the window is the viewport's bottom-left pixel corner.
    const Point bottomLeft = t.toPixel({b.x, b.y});
    EXPECT_DOUBLE_EQ(bottomLeft.x, 0);
    EXPECT_DOUBLE_EQ(bottomLeft.y, t.viewport.height);
    const Point topRight = t.toPixel({b.x + b.width, b.y + b.height});
    EXPECT_NEAR(topRight.x, t.viewport.width, 1e-6);
    EXPECT_NEAR(topRight.y, 0, 1e-6);
}

TEST_P(TransformTest, DocumentPointsRoundTripWithinTheirPrecision) {
    const ViewTransform t{GetParam().bounds, GetParam().viewport};
    const Rect& b = t.bounds;
    for (double fx : {0.0, 0.25, 0.5, 1.0}) {
        const Point doc{b.x + fx * b.width, b.y + fx * b.height};
        const Point back = t.toDocument(t.toPixel(doc));
        // Back within a few units in the last place of x itself, even near
        // 2^53 where those are whole document units.
        EXPECT_NEAR(back.x, doc.x, 1e-9 * b.width + 1e-15 * std::abs(doc.x));
        EXPECT_NEAR(back.y, doc.y, 1e-9 * b.height);
    }
}

std::string caseName(const ::testing::TestParamInfo<TransformCase>& param) {
    std::string n = param.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Windows, TransformTest, ::testing::ValuesIn(kTransforms), caseName);

TEST(TransformTest, NarrowerWindowScalesOnlyXAndKeepsTheLeftEdgeAtPixel0) {
    const ViewTransform before{{5000, 0, 1000, 600}, {800, 600}};
    ViewTransform after = before;
    after.bounds.width *= 0.75;
    EXPECT_DOUBLE_EQ(after.toPixel({5000, 0}).x, 0);
    EXPECT_DOUBLE_EQ(after.scaleX(), before.scaleX() / 0.75);
    EXPECT_DOUBLE_EQ(after.scaleY(), before.scaleY());
    EXPECT_DOUBLE_EQ(after.toPixel({5000, 300}).y, before.toPixel({5000, 300}).y);
}

TEST(TransformTest, EmptyWindowMapsEverythingToTheEdge) {
    const ViewTransform t{{10, 0, 0, 0}, {800, 600}};
    EXPECT_EQ(t.scaleX(), 0);
    EXPECT_EQ(t.toDocument({400, 300}), (Point{10, 0}));
}

}  // namespace
}  // namespace platform
