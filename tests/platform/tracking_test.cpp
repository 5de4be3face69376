// Tracking areas through real pointer events on a shown scroll view.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "tests/platform/probe_view.h"

namespace platform {
namespace {

using test::ProbeView;
using test::ScrollFixture;
using Event = ProbeView::Event;

constexpr Event entered(int id) { return {true, id}; }
constexpr Event exited(int id) { return {false, id}; }

// At magnification 1 with the window at the origin, document (x, y) is the
// pixel column x and the row frame height - 1 - y (y grows upward; the
// pointer is inside an area over the pixels that painting it covers).
class TrackingTest : public ::testing::Test {
protected:
    ScrollFixture f{{1000, 1000}};

    // The pointer may still rest where the last test left it, over the new
    // window: start each test with it in a corner that no area covers.
    void SetUp() override {
        QTest::mouseMove(f.scroll->viewport(), QPoint(f.scroll->viewport()->width() - 1, 0));
    }

    QPoint pixelAt(int x, int y) const { return {x, static_cast<int>(f.frame().height) - 1 - y}; }
    void moveTo(int x, int y) { QTest::mouseMove(f.scroll->viewport(), pixelAt(x, y)); }
    // Onto the horizontal scroll bar: the pointer leaves the viewport but not
    // the window.
    void moveOffViewport() {
        for (QScrollBar* b : f.scroll->findChildren<QScrollBar*>())
            if (b->orientation() == Qt::Horizontal) QTest::mouseMove(b, b->rect().center());
    }
};

TEST_F(TrackingTest, EnteringAndLeavingAnArea) {
    f.view->track({10, 10, 50, 50}, 1);
    moveTo(100, 100);
    moveTo(30, 30);
    moveTo(31, 32);  // moving within gives nothing
    moveTo(100, 30);
    EXPECT_EQ(f.view->events, (std::vector<Event>{entered(1), exited(1)}));
}

TEST_F(TrackingTest, EdgesFollowTheHalfOpenRectangle) {
    f.view->track({10, 10, 5, 5}, 1);  // columns and rows 10 to 14
    moveTo(9, 12);
    moveTo(10, 12);
    moveTo(14, 14);
    moveTo(15, 14);
    moveTo(14, 14);
    moveTo(14, 15);
    EXPECT_EQ(f.view->events, (std::vector<Event>{entered(1), exited(1), entered(1), exited(1)}));
}

TEST_F(TrackingTest, ExitsComeBeforeEntries) {
    f.view->track({0, 0, 20, 20}, 1);
    f.view->track({20, 0, 20, 20}, 2);
    moveTo(10, 10);
    moveTo(30, 10);
    EXPECT_EQ(f.view->events, (std::vector<Event>{entered(1), exited(1), entered(2)}));
}

TEST_F(TrackingTest, AreaAddedUnderThePointerGetsNoEntryButItsExit) {
    moveTo(30, 30);
    f.view->track({10, 10, 50, 50}, 1);
    moveTo(32, 32);
    EXPECT_TRUE(f.view->events.empty());
    moveTo(200, 200);
    EXPECT_EQ(f.view->events, (std::vector<Event>{exited(1)}));
}

TEST_F(TrackingTest, RemovedAreaGivesNoExit) {
    const TrackingAreaPtr a = f.view->track({10, 10, 50, 50}, 1);
    const TrackingAreaPtr b = f.view->track({10, 10, 50, 50}, 2);
    moveTo(30, 30);
    f.view->removeTrackingArea(b);  // the newest
    f.view->removeTrackingArea(a);
    EXPECT_TRUE(f.view->trackingAreas().empty());
    moveTo(200, 200);
    EXPECT_EQ(f.view->events, (std::vector<Event>{entered(1), entered(2)}));
}

TEST_F(TrackingTest, EmptyAreasAreNeverEntered) {
    f.view->track({30, 10, 0, 50}, 1);
    f.view->track({10, 30, 50, 0}, 2);
    f.view->track({60, 10, -20, 50}, 3);
    for (int x = 25; x <= 35; ++x) moveTo(x, 30);
    EXPECT_TRUE(f.view->events.empty());
}

TEST_F(TrackingTest, LeavingTheViewportExitsEverything) {
    f.view->track({10, 10, 50, 50}, 1);
    f.view->track({20, 20, 50, 50}, 2);
    f.view->track({500, 500, 5, 5}, 3);
    moveTo(30, 30);
    moveOffViewport();
    ASSERT_EQ(f.view->events.size(), 4u);
    EXPECT_EQ(f.view->events[2].entered, false);
    EXPECT_EQ(f.view->events[3].entered, false);
}

TEST_F(TrackingTest, AreaWithoutEnteredAndExitedStaysSilent) {
    f.view->track({10, 10, 50, 50}, 1, TrackingArea::ActiveAlways);
    moveTo(30, 30);
    moveTo(200, 200);
    EXPECT_TRUE(f.view->events.empty());
}

TEST_F(TrackingTest, AreasFollowTheWindowAfterScrolling) {
    f.view->track({310, 10, 50, 50}, 1);
    ClipView* clip = f.scroll->contentView();
    clip->setBounds({300, 0, clip->bounds().width, clip->bounds().height});
    moveTo(30, 30);  // document x 330.5
    EXPECT_EQ(f.view->events, (std::vector<Event>{entered(1)}));
}

// The hover pattern: every entry asks for a redraw, and every redraw replaces
// all areas with new ones at the same places.
TEST_F(TrackingTest, RedrawReplacingAreasUnderThePointerGivesNoSecondEntry) {
    std::vector<TrackingAreaPtr> areas;
    auto redrawAreas = [&](GraphicsContext&) {
        while (!areas.empty()) {
            f.view->removeTrackingArea(areas.back());
            areas.pop_back();
        }
        areas.push_back(f.view->track({10, 10, 50, 50}, 1));
        areas.push_back(f.view->track({100, 10, 50, 50}, 2));
    };
    int redrawRequests = 0;
    f.view->onDraw = redrawAreas;
    f.view->onEntered = [&](const TrackingEvent&) {
        ++redrawRequests;
        f.view->setNeedsDisplay(true);
    };
    f.view->onExited = [&](const TrackingEvent&) {
        ++redrawRequests;
        f.view->setNeedsDisplay(true);
    };
    f.view->setNeedsDisplay(true);
    ASSERT_TRUE(f.waitForPaint());

    moveTo(30, 30);
    ASSERT_TRUE(f.waitForPaint());
    moveTo(31, 31);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.view->events, (std::vector<Event>{entered(1)}));
    EXPECT_EQ(redrawRequests, 1);

    moveTo(120, 30);
    ASSERT_TRUE(f.waitForPaint());
    EXPECT_EQ(f.view->events, (std::vector<Event>{entered(1), exited(1), entered(2)}));
    moveTo(300, 300);
    EXPECT_EQ(f.view->events.back(), exited(2));
    EXPECT_EQ(redrawRequests, 4);
}

// A redraw through a moved window under a still pointer gives the events a
// fresh approach of the pointer would: the old areas' exits, the new ones'
// entries; nothing where the same areas hold it again.
TEST_F(TrackingTest, RedrawThroughMovedBoundsRechecksThePointer) {
    std::vector<TrackingAreaPtr> areas;
    bool drawAreas = true;
    f.view->onDraw = [&](GraphicsContext&) {
        while (!areas.empty()) {
            f.view->removeTrackingArea(areas.back());
            areas.pop_back();
        }
        if (!drawAreas) return;
        areas.push_back(f.view->track({10, 10, 50, 50}, 1));
        areas.push_back(f.view->track({100, 10, 50, 50}, 2));
    };
    f.view->setNeedsDisplay(true);
    ASSERT_TRUE(f.waitForPaint());
    moveTo(30, 30);
    ClipView* clip = f.scroll->contentView();
    const auto moveWindow = [&](double dx, double dy) {
        Rect b = clip->bounds();
        b.x += dx;
        b.y += dy;
        clip->setBounds(b);
        ASSERT_TRUE(f.waitForPaint());
    };

    moveWindow(90, 0);  // area 2 under the pointer
    EXPECT_EQ(f.view->events, (std::vector<Event>{entered(1), exited(1), entered(2)}));
    moveWindow(5, 5);  // still area 2
    f.view->setNeedsDisplay(true);  // and a plain redraw
    ASSERT_TRUE(f.waitForPaint());
    EXPECT_EQ(f.view->events.size(), 3u);
    moveWindow(-50, 0);  // between the two
    EXPECT_EQ(f.view->events.back(), exited(2));
    moveWindow(-45, -5);  // area 1 again
    EXPECT_EQ(f.view->events.back(), entered(1));
    drawAreas = false;
    moveWindow(1, 0);  // a redraw with no areas
    EXPECT_EQ(f.view->events,
              (std::vector<Event>{entered(1), exited(1), entered(2), exited(2), entered(1),
                                  exited(1)}));
    moveTo(200, 200);
    EXPECT_EQ(f.view->events.size(), 6u);
}

TEST_F(TrackingTest, ManyAreasStayCorrect) {
    // One redraw's worth of narrow packets side by side, four to a pixel:
    // each is painted on one pixel, so areas 4k to 4k + 3 hold column k.
    for (int i = 0; i < 5000; ++i) f.view->track({i * 0.25, 10, 0.25, 50}, i);
    moveTo(100, 30);
    EXPECT_EQ(f.view->events,
              (std::vector<Event>{entered(400), entered(401), entered(402), entered(403)}));
    f.view->events.clear();
    moveTo(101, 30);
    EXPECT_EQ(f.view->events,
              (std::vector<Event>{exited(400), exited(401), exited(402), exited(403), entered(404),
                                  entered(405), entered(406), entered(407)}));
}

}  // namespace
}  // namespace platform
