/*
 * Checks that a pinch anywhere in a window holding a ScrollView reaches, exactly once, the
 * responder set for that window with setNextResponder, carrying the gesture value as its
 * magnification. Gestures are delivered synchronously with QCoreApplication::sendEvent, so each
 * result can be checked right after sending.
 */
#include "platform/responder.h"

#include <gtest/gtest.h>

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QVBoxLayout>
#include <vector>

#include "platform/scroll_view.h"

namespace platform {
namespace {

struct CountingResponder : Responder {
    std::vector<double> steps;
    // Records each magnification in arrival order, so tests see both the count and the value.
    void magnifyWithEvent(const MagnifyEvent& e) override { steps.push_back(e.magnification); }
};

void sendGesture(QWidget* to, Qt::NativeGestureType type, double value) {
    // Any point inside the target widget will do; the global position is derived from it.
    const QPointF local(5, 5);
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, local, local,
                          to->mapToGlobal(local), value, {});
    QCoreApplication::sendEvent(to, &e);
}

// A window holding a scroll view, like the application's.
struct Window {
    QWidget window;
    // The layout reparents the scroll view into the window, which then owns and deletes it.
    ScrollView* scroll = new ScrollView;
    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(scroll);
        window.resize(400, 300);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

struct GestureCase {
    const char* what;
    bool toViewport;  // else to the window itself
    Qt::NativeGestureType type;
    std::vector<double> expected;
};

class PinchTest : public ::testing::TestWithParam<GestureCase> {};

TEST_P(PinchTest, ReachesTheNextResponderOnce) {
    const GestureCase& c = GetParam();
    Window w;
    CountingResponder next;
    setNextResponder(&w.window, &next);
    // The responder is set on the top-level window, so a pinch at the viewport must travel up to
    // it, while a rotation gesture must not arrive as a magnify.
    sendGesture(c.toViewport ? w.scroll->viewport() : &w.window, c.type, 0.25);
    EXPECT_EQ(next.steps, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, PinchTest,
    ::testing::Values(GestureCase{"pinch over the timeline", true, Qt::ZoomNativeGesture, {0.25}},
                      GestureCase{"pinch on the window", false, Qt::ZoomNativeGesture, {0.25}},
                      GestureCase{"rotation is not a pinch", true, Qt::RotateNativeGesture, {}}));

TEST(ResponderTest, ReplacingAndRemovingTheNextResponder) {
    Window w;
    CountingResponder first, second;
    EXPECT_EQ(nextResponder(&w.window), nullptr);
    setNextResponder(&w.window, &first);
    setNextResponder(&w.window, &second);
    EXPECT_EQ(nextResponder(&w.window), &second);
    sendGesture(w.scroll->viewport(), Qt::ZoomNativeGesture, -0.1);
    EXPECT_TRUE(first.steps.empty());
    EXPECT_EQ(second.steps, std::vector<double>{-0.1});

    // Passing nullptr unregisters the responder. The later pinch then reaches no one, so the
    // second responder's count stays at 1.
    setNextResponder(&w.window, nullptr);
    EXPECT_EQ(nextResponder(&w.window), nullptr);
    sendGesture(w.scroll->viewport(), Qt::ZoomNativeGesture, 0.5);
    EXPECT_EQ(second.steps.size(), 1u);
}

TEST(ResponderTest, GestureInAnotherWindowDoesNotArrive) {
    Window mine, other;
    CountingResponder next;
    setNextResponder(&mine.window, &next);
    // The responder belongs to one window only, so a pinch in the other window must not reach it.
    sendGesture(other.scroll->viewport(), Qt::ZoomNativeGesture, 0.25);
    EXPECT_TRUE(next.steps.empty());
}

}  // namespace
}  // namespace platform
