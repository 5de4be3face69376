/*
 * Drives a ClipView inside a ScrollView through ScrollFixture and checks the ClipView's bounds,
 * the window onto the document in document units. The tests cover how bounds are kept inside the
 * document, how a bounds change reaches the probe view's paint, how resizes and magnification
 * rescale the bounds, and how the scroll bars and wheel events move the window. Each test builds a
 * fresh fixture from a document size, sets bounds or sends input, then reads back bounds() or what
 * the probe view recorded at its last paint. Paint checks wait with waitForPaint, and resize
 * checks poll until the frame changes, because both happen only after the call returns.
 */
#include "platform/clip_view.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWheelEvent>
#include <array>

#include "tests/platform/probe_view.h"

namespace platform {
namespace {

using test::ScrollFixture;

// The field in is passed to setBounds, and out is what bounds() must read back over a 1000 x 500
// document.
struct ConstraintCase {
    const char* what;
    Rect in;
    Rect out;
};

// Document 1000 x 500 units.
constexpr std::array<ConstraintCase, 9> kConstraints{{
    {"inside stays", {100, 50, 200, 100}, {100, 50, 200, 100}},
    {"past the right edge comes back", {900, 0, 200, 100}, {800, 0, 200, 100}},
    {"before the start comes forward", {-50, -10, 200, 100}, {0, 0, 200, 100}},
    {"past the top comes down", {0, 450, 200, 100}, {0, 400, 200, 100}},
    {"fractional origin kept",
     {12.9, 0.5, 99.99999999999999, 100},
     {12.9, 0.5, 99.99999999999999, 100}},
    {"exactly the document pins at 0", {10, 0, 1000, 100}, {0, 0, 1000, 100}},
    {"wider than the document pins at 0 and keeps the span",
     {300, 0, 2000, 100},
     {0, 0, 2000, 100}},
    {"taller than the document pins y", {100, 50, 200, 600}, {100, 0, 200, 600}},
    {"zero window at the start", {0, 0, 0, 0}, {0, 0, 0, 0}},
}};

class ClipConstraintTest : public ::testing::TestWithParam<ConstraintCase> {};

TEST_P(ClipConstraintTest, KeepsTheWindowInsideTheDocument) {
    ScrollFixture f({1000, 500});
    f.scroll->contentView()->setBounds(GetParam().in);
    EXPECT_EQ(f.scroll->contentView()->bounds(), GetParam().out) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Bounds, ClipConstraintTest, ::testing::ValuesIn(kConstraints));

// Shrinking the document from 100000 to 50000 units wide moves a 1000-wide window at x 90000 back
// to x 49000. Its right edge then meets the new end, and its width is kept.
TEST(ClipViewTest, DocumentShrinkingUnderTheWindowPullsItBack) {
    ScrollFixture f({100000, 500});
    ClipView* clip = f.scroll->contentView();
    clip->setBounds({90000, 0, 1000, 100});
    f.view->setFrameSize({50000, 500});
    EXPECT_EQ(clip->bounds(), (Rect{49000, 0, 1000, 100}));
}

// A bounds change schedules a paint. The view sees next both as its bounds at paint time and as
// the dirty rect, and the paint clears the needs-display flag.
TEST(ClipViewTest, SetBoundsRedrawsThroughTheNewBounds) {
    ScrollFixture f({1e6, 1e5});
    const Rect next{5000, 100, 750, 200};
    f.scroll->contentView()->setBounds(next);
    ASSERT_TRUE(f.waitForPaint());
    EXPECT_EQ(f.view->boundsAtPaint, next);
    EXPECT_EQ(f.view->lastDirty, next);
    EXPECT_FALSE(f.view->needsDisplay());
}

// The 4000 x 2000 window is pinned at the origin over a 1000 x 500 document, so the dirty rect is
// clipped to the document's 1000 x 500.
TEST(ClipViewTest, DirtyRectIsTheVisiblePartOfTheDocument) {
    ScrollFixture f({1000, 500});
    f.scroll->contentView()->setBounds({0, 0, 4000, 2000});
    ASSERT_TRUE(f.waitForPaint());
    EXPECT_EQ(f.view->lastDirty, (Rect{0, 0, 1000, 500}));

    // An empty document is still asked to draw, with nothing to paint.
    f.view->setFrameSize({0, 0});
    ASSERT_TRUE(f.waitForPaint());
    EXPECT_EQ(f.view->lastDirty.width, 0);
    EXPECT_EQ(f.view->lastDirty.height, 0);
}

TEST(ClipViewTest, SetNeedsDisplayBringsOnePaint) {
    ScrollFixture f({1000, 500});
    f.view->setNeedsDisplay(true);
    EXPECT_TRUE(f.view->needsDisplay());
    ASSERT_TRUE(f.waitForPaint());
    EXPECT_FALSE(f.view->needsDisplay());
}

TEST(ClipViewTest, ResizeKeepsEachAxisScale) {
    ScrollFixture f({1e9, 1e6});
    ClipView* clip = f.scroll->contentView();
    const Size f0 = f.frame();
    // Different scales on the two axes, as after a horizontal zoom.
    clip->setBounds({7000, 300, 400, 200});
    clip->setBounds({7000, 300, 400 * 0.75, 200});
    const double sx = f0.width / 300, sy = f0.height / 200;

    f.scroll->resize(f.scroll->width() + 160, f.scroll->height() + 90);
    // The resize reaches the frame asynchronously, so the test polls for up to two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.frame() != f0; }, 2000));
    const Size f1 = f.frame();
    EXPECT_EQ(f1.width, f0.width + 160);
    const Rect b = clip->bounds();
    EXPECT_DOUBLE_EQ(b.x, 7000);
    EXPECT_DOUBLE_EQ(b.y, 300);
    EXPECT_DOUBLE_EQ(b.width, f1.width / sx);
    EXPECT_DOUBLE_EQ(b.height, f1.height / sy);
}

// Magnification is pixels per document unit, so 0.01 makes each frame pixel span 100 units; an
// 800-pixel-wide frame would then cover 80000 units. The origin stays at 5000, 0.
TEST(ClipViewTest, MagnificationSetsBoundsFromTheFrameAndKeepsTheOrigin) {
    ScrollFixture f({1e9, 45500}, {800, 600});
    ClipView* clip = f.scroll->contentView();
    clip->setBounds({5000, 0, 100, 100});
    f.scroll->setMagnification(0.01);
    const Size fr = f.frame();
    EXPECT_EQ(clip->bounds(), (Rect{5000, 0, fr.width / 0.01, fr.height / 0.01}));
    EXPECT_EQ(f.scroll->magnification(), 0.01);

    // The resize after it keeps one hundredth.
    f.scroll->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.frame() != fr; }, 2000));
    EXPECT_DOUBLE_EQ(clip->bounds().width, f.frame().width / 0.01);
    EXPECT_DOUBLE_EQ(clip->bounds().height, f.frame().height / 0.01);

    // A scale that shows nothing is refused.
    const Rect before = clip->bounds();
    f.scroll->setMagnification(0);
    EXPECT_EQ(clip->bounds(), before);
}

// Returns the scroll view's child bar with orientation o, or nullptr when there is none.
QScrollBar* bar(ScrollView& s, Qt::Orientation o) {
    for (QScrollBar* b : s.findChildren<QScrollBar*>())
        if (b->orientation() == o) return b;
    return nullptr;
}

// Bar value 0 maps to x 0 and the maximum maps to x doc - 1e6, so a window centred in the document
// sits within one unit of half the maximum.
TEST(ScrollBarTest, HorizontalBarSpansA2To53Document) {
    const double doc = 9007199254740992.0;  // 2^53
    ScrollFixture f({doc, 45500});
    ClipView* clip = f.scroll->contentView();
    QScrollBar* h = bar(*f.scroll, Qt::Horizontal);
    ASSERT_NE(h, nullptr);

    clip->setBounds({(doc - 1e6) / 2, 0, 1e6, clip->bounds().height});
    EXPECT_TRUE(h->isEnabled());
    EXPECT_NEAR(h->value(), h->maximum() / 2.0, 1.0);

    h->setValue(h->maximum());
    EXPECT_DOUBLE_EQ(clip->bounds().x, doc - 1e6);
    h->setValue(0);
    EXPECT_DOUBLE_EQ(clip->bounds().x, 0);
    // Clicks step in document units, finer than one bar unit (2^23 units).
    h->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_DOUBLE_EQ(clip->bounds().x, 1e6);
    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_DOUBLE_EQ(clip->bounds().x, 1.1e6);
    h->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_NEAR(clip->bounds().x, 1e5, 1e-6);
}

// Document y grows upward, so bar value 0 shows the top, with y at 100000 - h. A page step moves
// the window down by one height, and the maximum reaches y 0.
TEST(ScrollBarTest, VerticalBarTopIsTheDocumentTop) {
    ScrollFixture f({1000, 100000});
    ClipView* clip = f.scroll->contentView();
    QScrollBar* v = bar(*f.scroll, Qt::Vertical);
    ASSERT_NE(v, nullptr);
    const double h = clip->bounds().height;
    v->setValue(0);
    EXPECT_DOUBLE_EQ(clip->bounds().y, 100000 - h);
    v->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_DOUBLE_EQ(clip->bounds().y, 100000 - 2 * h);
    v->setValue(v->maximum());
    EXPECT_DOUBLE_EQ(clip->bounds().y, 0);

    // A window holding the whole document leaves nothing to scroll.
    QScrollBar* hbar = bar(*f.scroll, Qt::Horizontal);
    clip->setBounds({0, 0, 5000, h});
    EXPECT_FALSE(hbar->isEnabled());
}

struct WheelCase {
    const char* what;
    Size doc;
    QPoint pixelDelta;
    QPoint angleDelta;
    double dxPixels;  // expected move of the window's left edge, in pixels
    double dyPixels;  // and of its bottom edge (up positive)
};

// Both documents start with the window at (1000, 1000) units, 2 units per pixel.
const std::array<WheelCase, 5> kWheels{{
    {"trackpad right", {1e6, 1e6}, {-30, 0}, {-90, 0}, 30, 0},
    {"trackpad down", {1e6, 1e6}, {0, -40}, {0, -120}, 0, -40},
    {"trackpad up and left", {1e6, 1e6}, {12, 8}, {36, 24}, -12, 8},
    {"wheel notch down, document fits vertically: time moves on", {1e6, 100}, {}, {0, -120}, 60, 0},
    {"wheel notch down", {1e6, 1e6}, {}, {0, -120}, 0, -60},
}};

class WheelTest : public ::testing::TestWithParam<WheelCase> {};

// The window is 2 units per pixel on both axes, and expected moves in pixels are doubled to give
// units. With a pixel delta, dx is minus its x and dy equals its y, so (-30, 0) moves right by 30.
// Without one, a notch of -120 angle units moves 60 pixels, and it moves horizontally when the
// document fits vertically.
TEST_P(WheelTest, MovesTheWindowByPixelsAtTheCurrentScale) {
    const WheelCase& c = GetParam();
    ScrollFixture f(c.doc);
    ClipView* clip = f.scroll->contentView();
    const Size fr = f.frame();
    // The window starts at y 1000 only when the document is more than twice the frame height;
    // otherwise, as in the fits-vertically row, it starts at y 0.
    const double y0 = c.doc.height > 2 * fr.height ? 1000 : 0;
    clip->setBounds({1000, y0, fr.width * 2, fr.height * 2});
    const QPointF at(10, 10);
    QWheelEvent e(at, f.scroll->viewport()->mapToGlobal(at), c.pixelDelta, c.angleDelta,
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.scroll->viewport(), &e);
    EXPECT_DOUBLE_EQ(clip->bounds().x, 1000 + 2 * c.dxPixels) << c.what;
    EXPECT_DOUBLE_EQ(clip->bounds().y, y0 + 2 * c.dyPixels) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Deltas, WheelTest, ::testing::ValuesIn(kWheels));

}  // namespace
}  // namespace platform
