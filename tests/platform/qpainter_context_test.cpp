/*
 * Checks how QPainterContext turns drawing in document units into pixels. Each test builds a
 * ViewTransform from a window onto the document and a viewport size, paints through the context
 * into a white QImage, and compares the pixels. The parameter tables cover fills and lines:
 * rounding, the upward-growing y axis, huge coordinates and the one-pixel minimum. The other tests
 * cover fills that replace versus fills that blend, colour conversion, saved state, clipping,
 * banded tall fills, and the window colour that paintDocument lays.
 */
#include "platform/qpainter_context.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <array>
#include <functional>
#include <vector>

#include "platform/view.h"

namespace platform {
namespace {

constexpr QSize kImage{100, 50};
constexpr QRgb kWhite = 0xFFFFFFFF;

// Paints with a QPainterContext into a white image.
QImage paint(const ViewTransform& t, const std::function<void(GraphicsContext&)>& draw) {
    QImage image(kImage, QImage::Format_ARGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    // The whole image rect is the clip, so any pixel may be painted.
    QPainterContext gc(painter, t, image.rect());
    draw(gc);
    // Ending the painter finishes all drawing before the image is returned.
    painter.end();
    return image;
}

// Whether exactly the pixels of `expected` differ from white.
::testing::AssertionResult paintedExactly(const QImage& image, const QRect& expected) {
    // Stops at the first pixel whose painted state disagrees with the rectangle. An empty
    // `expected` contains no pixel, so it asserts that nothing was drawn at all.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool painted = image.pixel(x, y) != kWhite;
            if (painted != expected.contains(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") "
                       << (painted ? "painted" : "not painted") << "; expected rect "
                       << expected.x() << "," << expected.y() << " " << expected.width() << "x"
                       << expected.height();
        }
    return ::testing::AssertionSuccess();
}

// 2^53 is the last magnitude at which a double still holds every integer. One case puts the window
// just below it.
constexpr double k2to53 = 9007199254740992.0;

// Document y grows upward. With a 50-pixel-high viewport at scale 1, the rect {10, 10, 20, 5}
// spans y 10 to 15 and so covers rows 50 - 15 = 35 to 39, as the first case expects.
struct RectCase {
    const char* what;
    Rect bounds;   // window onto the document; the viewport is 100 x 50 pixels
    Rect rect;     // document units
    QRect pixels;  // expected; empty for nothing
};

// clang-format off
const std::array<RectCase, 14> kRects{{
    {"plain", {0, 0, 100, 50}, {10, 10, 20, 5}, {10, 35, 20, 5}},
    {"negative height extends downward", {0, 0, 100, 50}, {10, 15, 20, -5}, {10, 35, 20, 5}},
    {"negative width extends left", {0, 0, 100, 50}, {30, 10, -20, 5}, {10, 35, 20, 5}},
    {"zero width draws nothing", {0, 0, 100, 50}, {10, 10, 0, 5}, {}},
    {"zero height draws nothing", {0, 0, 100, 50}, {10, 10, 20, 0}, {}},
    {"thin packet at a wide span keeps one pixel", {0, 0, 1e6, 50}, {500000, 10, 1, 5},
     {50, 35, 1, 5}},
    {"thin in both directions", {0, 0, 1e6, 45500}, {500000, 9100, 1, 1}, {50, 39, 1, 1}},
    {"edges round half up", {0, 0, 200, 50}, {21, 10, 20, 5}, {11, 35, 10, 5}},
    {"far right near 1e12", {1e12, 0, 100, 50}, {1e12 + 10, 10, 20, 5}, {10, 35, 20, 5}},
    {"far right near 2^53", {k2to53 - 100, 0, 100, 50}, {k2to53 - 90, 10, 20, 5},
     {10, 35, 20, 5}},
    {"device coordinates far past 2^31 are clipped, not dropped", {0, 0, 100, 50},
     {-1e12, 10, 3e12, 5}, {0, 35, 100, 5}},
    {"window far right, rectangle from 0 across it", {1e12, 0, 100, 50}, {0, 10, 2e12, 5},
     {0, 35, 100, 5}},
    {"left of the window draws nothing", {0, 0, 100, 50}, {-500, 10, 100, 5}, {}},
    {"above the window draws nothing", {0, 0, 100, 50}, {10, 60, 20, 5}, {}},
}};
// clang-format on

class RectPixelTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectPixelTest, FillRectCoversTheRoundedPixels) {
    const RectCase& c = GetParam();
    // Both fill entry points must cover exactly the same pixels.
    for (bool path : {false, true}) {
        const QImage image = paint({c.bounds, {100, 50}}, [&](GraphicsContext& gc) {
            gc.setFillColor({1, 0, 0, 1});
            path ? gc.fillRectPath(c.rect) : gc.fillRect(c.rect);
        });
        EXPECT_TRUE(paintedExactly(image, c.pixels)) << c.what << (path ? " (path)" : "");
        if (!c.pixels.isEmpty()) {
            // The corner pixel must carry the full opaque red, so edges snap to whole pixels
            // rather than being partly covered.
            EXPECT_EQ(image.pixel(c.pixels.topLeft()), 0xFFFF0000u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rects, RectPixelTest, ::testing::ValuesIn(kRects));

// width is the thickness in document units, spread evenly on both sides of the segment from `from`
// to `to`.
struct LineCase {
    const char* what;
    Rect bounds;
    Point from, to;
    double width;
    QRect pixels;
};

// 100 x 50 pixels onto 100 x 500 units: 0.1 pixel per unit vertically.
// clang-format off
const std::array<LineCase, 6> kLines{{
    {"base line, 50 units thick", {0, 0, 100, 500}, {0, 200}, {100, 200}, 50, {0, 28, 100, 5}},
    {"grid line, 20 units thick", {0, 0, 100, 500}, {20, 300}, {60, 300}, 20, {20, 19, 40, 2}},
    {"zero width is one pixel", {0, 0, 100, 500}, {0, 300}, {100, 300}, 0, {0, 20, 100, 1}},
    {"thinner than a pixel is one pixel", {0, 0, 100, 45500}, {0, 2200}, {100, 2200}, 20,
     {0, 47, 100, 1}},
    {"zero length draws nothing", {0, 0, 100, 500}, {0, 300}, {0, 300}, 20, {}},
    {"vertical", {0, 0, 100, 500}, {40, 100}, {40, 200}, 2, {39, 30, 2, 10}},
}};
// clang-format on

class LinePixelTest : public ::testing::TestWithParam<LineCase> {};

// In the base-line case, y 200 at 50 units thick spans y 175 to 225. At 0.1 pixel per unit that is
// rows 50 - 22.5 = 27.5 to 32.5, which round to rows 28 to 32. In the vertical case, 2 units at 1
// pixel per unit give columns 39 and 40, and y 100 to 200 gives rows 30 to 39.
TEST_P(LinePixelTest, LineIsABandCentredOnIt) {
    const LineCase& c = GetParam();
    const QImage image = paint({c.bounds, {100, 50}}, [&](GraphicsContext& gc) {
        gc.setColor(Color::black());
        gc.setDefaultLineWidth(c.width);
        gc.strokeLine(c.from, c.to);
    });
    EXPECT_TRUE(paintedExactly(image, c.pixels)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Lines, LinePixelTest, ::testing::ValuesIn(kLines));

// fillRect writes the colour, alpha included, in place of what was there, while fillRectPath
// composites over it. Half-transparent black over white therefore comes out opaque grey, and a
// fully transparent path fill leaves white.
TEST(QPainterContextTest, FillRectReplacesAndPathBlends) {
    const ViewTransform t{{0, 0, 100, 50}, {100, 50}};
    const QImage image = paint(t, [](GraphicsContext& gc) {
        gc.setFillColor({0, 0, 0, 0.5});
        gc.fillRect({0, 40, 10, 10});       // rows 0-9, columns 0-9: half-transparent black
        gc.fillRectPath({20, 40, 10, 10});  // columns 20-29: grey over white
        gc.setFillColor({0, 0, 1, 0});
        gc.fillRectPath({40, 40, 10, 10});  // alpha 0: nothing shows
    });
    const QColor replaced = image.pixelColor(5, 5);
    EXPECT_NEAR(replaced.alpha(), 128, 1);
    EXPECT_EQ(replaced.red(), 0);
    const QColor blended = image.pixelColor(25, 5);
    EXPECT_EQ(blended.alpha(), 255);
    EXPECT_NEAR(blended.red(), 128, 1);
    EXPECT_EQ(image.pixel(45, 5), kWhite);
}

TEST(QPainterContextTest, ColoursComeFromUnitDoubles) {
    const ViewTransform t{{0, 0, 100, 50}, {100, 50}};
    const QImage image = paint(t, [](GraphicsContext& gc) {
        // Each component is scaled by 255 and rounded: 255/256 gives 254.004, hence 254.
        gc.setFillColor({1, 64 / 256.0, 255 / 256.0, 1});
        gc.fillRect({0, 0, 10, 10});
    });
    // Document y 0 to 10 is the bottom ten rows, so row 45 lies inside the fill.
    const QColor c = image.pixelColor(5, 45);
    EXPECT_EQ(c.red(), 255);
    EXPECT_EQ(c.green(), 64);  // 63.75 of 255
    EXPECT_EQ(c.blue(), 254);
}

TEST(QPainterContextTest, RestoreBringsBackColoursAndLineWidth) {
    const ViewTransform t{{0, 0, 100, 50}, {100, 50}};
    const QImage image = paint(t, [](GraphicsContext& gc) {
        gc.setColor({1, 0, 0, 1});
        gc.setDefaultLineWidth(4);
        // The save must cover colour, fill colour and default line width alike, because all three
        // change before the restore.
        gc.saveGraphicsState();
        gc.setColor({0, 0, 1, 1});
        gc.setFillColor({0, 1, 0, 1});
        gc.setDefaultLineWidth(10);
        EXPECT_EQ(gc.defaultLineWidth(), 10);
        gc.restoreGraphicsState();
        EXPECT_EQ(gc.defaultLineWidth(), 4);
        gc.fillRect({0, 0, 10, 10});
        gc.strokeLine({20, 25}, {40, 25});
    });
    // The fill comes out red although setFillColor was only called inside the saved state, so
    // setColor is expected to set the fill colour as well.
    EXPECT_EQ(image.pixel(5, 45), 0xFFFF0000u);
    // 4 units thick around y 25: rows 23 to 26.
    EXPECT_EQ(image.pixel(30, 23), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(30, 26), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(30, 22), kWhite);
    EXPECT_EQ(image.pixel(30, 27), kWhite);
}

TEST(QPainterContextTest, NothingPaintsOutsideTheClip) {
    QImage image(kImage, QImage::Format_ARGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    // The last argument is the clip in device pixels. A fill of the whole window must stop at its
    // edges.
    QPainterContext gc(painter, {{0, 0, 100, 50}, {100, 50}}, QRect(20, 10, 30, 20));
    gc.setColor(Color::black());
    gc.fillRect({0, 0, 100, 50});
    painter.end();
    EXPECT_TRUE(paintedExactly(image, QRect(20, 10, 30, 20)));
}

TEST(QPainterContextTest, DiagonalLineIsDrawnAndClipped) {
    const QImage image = paint({{0, 0, 100, 50}, {100, 50}}, [](GraphicsContext& gc) {
        gc.setColor(Color::black());
        gc.setDefaultLineWidth(1);
        // The ends lie near ±1e12, so their device coordinates are far outside the image, yet the
        // visible segment must still appear.
        gc.strokeLine({-1e12, -1e12}, {1e12, 1e12});
    });
    // One pixel thick: one pixel per row, next to the line's device position
    // x = 50 - y, however far away its ends are.
    for (int y = 0; y < image.height(); ++y) {
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kWhite) columns.push_back(x);
        ASSERT_EQ(columns.size(), 1u) << "row " << y;
        EXPECT_NEAR(columns[0], 50 - y, 1) << "row " << y;
    }
    // At row 5 the line sits near column 45, so column 75 must stay white.
    EXPECT_EQ(image.pixel(75, 5), kWhite);
}

// Fills reach the painter in bands: a blended fill of any height must give
// what one QPainter fill gives, over a background that differs by row.
TEST(QPainterContextTest, TallBlendedFillEqualsOneFill) {
    // Alpha 255/256 leaves the colour slightly transparent, so the result depends on blending with
    // each row's own background.
    const QColor colour =
        QColor::fromRgbF(0x1F / 256.0f, 0x77 / 256.0f, 0xB4 / 256.0f, 255 / 256.0f);
    // Neighbouring row counts and the full height make the fill end at many different rows
    // relative to the bands.
    for (int rows : {94, 95, 96, 97, 190, 191, 300, 400}) {
        QImage start(20, 400, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < start.height(); ++y)
            for (int x = 0; x < start.width(); ++x)
                start.setPixel(x, y, qRgb(y % 256, x * 10, 200));
        QImage banded = start, single = start;
        {
            QPainter painter(&banded);
            QPainterContext gc(painter, {{0, 0, 20, 400}, {20, 400}}, banded.rect());
            gc.setFillColor({0x1F / 256.0, 0x77 / 256.0, 0xB4 / 256.0, 255 / 256.0});
            // Document y 0 to rows is the bottom `rows` pixel rows, the same area as QRect(2, 400
            // - rows, 10, rows) in the direct fill.
            gc.fillRectPath({2, 0, 10, static_cast<double>(rows)});
        }
        {
            QPainter painter(&single);
            painter.fillRect(QRect(2, 400 - rows, 10, rows), colour);
        }
        // Guards against both images being unchanged and so trivially equal.
        EXPECT_NE(banded, start) << rows;
        EXPECT_EQ(banded, single) << rows << " rows";
    }
}

// A view that fills the document part of the viewport.
class FillingView : public View {
public:
    FillingView(Rect frame, bool opaque, Color colour)
        : View(frame), opaque_(opaque), colour_(colour) {}
    bool isOpaque() const override { return opaque_; }
    void drawRect(GraphicsContext& gc, const Rect& dirty) override {
        lastDirty = dirty;
        gc.setFillColor(colour_);
        // Fills the whole dirty rect with a blending fill, and records the rect so the test can
        // see what paintDocument asked for.
        gc.fillRectPath(dirty);
    }
    Rect lastDirty;

private:
    bool opaque_;
    Color colour_;
};

// The window colour goes where the document is not, and under a view that
// is not opaque; under an opaque view only the view's own pixels are laid.
TEST(PaintDocumentTest, WindowColourAroundAnOpaqueViewAndUnderAnyOther) {
    const QRgb magenta = 0xFFFF00FF, window = 0xFF102030;
    // 50 x 25 units in a 100 x 50 viewport onto 100 x 50 units, the
    // window's left edge 10 units before the document's: columns 10 to 59,
    // rows 25 to 49.
    const ViewTransform t{{-10, 0, 100, 50}, {100, 50}};
    const QRect doc(10, 25, 50, 25);
    for (bool opaque : {true, false}) {
        QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
        image.fill(magenta);
        FillingView v({0, 0, 50, 25}, opaque, {0, 0, 0, 0});  // draws nothing visible
        {
            QPainter painter(&image);
            paintDocument(painter, v, t, image.rect(), QColor::fromRgb(window));
        }
        // The viewport shows the whole view, so the dirty rect is its full bounds.
        EXPECT_EQ(v.lastDirty, (Rect{0, 0, 50, 25}));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // For an opaque view, the document's pixels keep the magenta they started with,
                // because the window colour is not laid there and the transparent fill changes
                // nothing. For any other view, the window colour is laid everywhere and stays
                // visible.
                const QRgb want = opaque && doc.contains(x, y) ? magenta : window;
                ASSERT_EQ(image.pixel(x, y), want)
                    << "pixel (" << x << ", " << y << ")" << (opaque ? " opaque" : "");
            }
    }
}

}  // namespace
}  // namespace platform
