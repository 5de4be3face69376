// Hover and painting agree on every pixel: the pointer is inside a tracking
// area exactly over the pixels that painting the area's rectangle covers,
// at whole- and half-pixel edges, for thin rectangles and after scrolling.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/qpainter_context.h"
#include "tests/platform/probe_view.h"

namespace platform {
namespace {

using test::ScrollFixture;

struct HitCase {
    const char* name;
    double left;              // the window's left edge, document units
    double unitsPerPixel[2];  // x, y
    Rect rect;                // painted and tracked, document units
    int painted;              // pixels expected painted (a check on the case itself)
    friend void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const std::array<HitCase, 11> kHitCases{{
    {"WholePixelEdges", 0, {1, 1}, {10, 10, 5, 4}, 20},
    {"LeftEdgeOnAPixelCentre", 0, {1, 1}, {10.5, 10, 5, 4}, 20},
    {"RightEdgeOnAPixelCentre", 0, {1, 1}, {10.25, 10, 5.25, 4}, 24},
    {"BothEdgesOnPixelCentres", 0, {1, 1}, {10.5, 10.5, 5, 4}, 20},
    {"HalfPixelEdgesAtTwoPixelsPerUnit", 0, {0.5, 0.5}, {10.25, 10.25, 2.5, 2.5}, 25},
    {"RowEdgesOnPixelCentres", 0, {1, 1}, {10, 10.5, 5, 4}, 20},
    {"NarrowerThanAPixel", 0, {10, 1}, {1001, 10, 2, 4}, 4},
    {"NarrowerThanAPixelAcrossACentre", 0, {10, 1}, {1004, 10, 2, 4}, 4},
    {"WindowScrolledByAQuarterPixel", 0.25, {1, 1}, {10.75, 10, 5, 4}, 20},
    {"NegativeHeightExtendsDownward", 0, {1, 1}, {10, 14, 5, -4}, 20},
    {"ZeroWidthPaintsAndHoldsNothing", 0, {1, 1}, {10, 10, 0, 4}, 0},
}};
// clang-format on

class HitPaintTest : public ::testing::TestWithParam<HitCase> {
protected:
    ScrollFixture f{{100000, 100000}};
};

TEST_P(HitPaintTest, PointerIsInsideExactlyOverPaintedPixels) {
    const HitCase& c = GetParam();
    ClipView* clip = f.scroll->contentView();
    const Rect bounds{c.left, 0, f.frame().width * c.unitsPerPixel[0],
                      f.frame().height * c.unitsPerPixel[1]};
    clip->setBounds(bounds);
    ASSERT_EQ(clip->bounds(), bounds);

    QWidget* viewport = f.scroll->viewport();
    QTest::mouseMove(viewport, QPoint(viewport->width() - 1, 0));  // away from the rectangle
    f.view->onDraw = [&](GraphicsContext& gc) {
        gc.setFillColor(Color::black());
        gc.fillRect(c.rect);
    };
    f.view->setNeedsDisplay(true);
    ASSERT_TRUE(f.waitForPaint());
    const QImage image = viewport->grab().toImage();
    f.view->track(c.rect, 1);

    // Every pixel of a box around the rectangle, row by row.
    const ViewTransform t = clip->transform();
    const Point a = t.toPixel(c.rect.origin());
    const Point b = t.toPixel({c.rect.maxX(), c.rect.maxY()});
    const int x0 = static_cast<int>(std::floor(std::min(a.x, b.x))) - 3;
    const int x1 = static_cast<int>(std::ceil(std::max(a.x, b.x))) + 3;
    const int y0 = static_cast<int>(std::floor(std::min(a.y, b.y))) - 3;
    const int y1 = static_cast<int>(std::ceil(std::max(a.y, b.y))) + 3;
    int painted = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            QTest::mouseMove(viewport, QPoint(x, y));
            const bool isPainted = image.pixel(x, y) == 0xFF000000u;
            const bool inside = !f.view->events.empty() && f.view->events.back().entered;
            painted += isPainted;
            ASSERT_EQ(inside, isPainted) << "pixel (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(painted, c.painted);
}

INSTANTIATE_TEST_SUITE_P(Edges, HitPaintTest, ::testing::ValuesIn(kHitCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace platform
