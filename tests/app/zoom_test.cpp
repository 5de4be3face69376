// Zoom buttons and the pinch: only the span changes, by exact factors.
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <limits>
#include <vector>

#include "app/bound_text.h"
#include "tests/app/app_harness.h"

namespace apptest {
namespace {

enum class Op { ZoomIn, ZoomOut, Pinch };

struct Step {
    Op op;
    double magnification;  // Pinch only
    double span;           // expected span after the step
};

struct ZoomCase {
    const char* name;
    double startSpan;
    std::vector<Step> steps;
    const char* spanShown;  // the span field after the last step's redraw
    friend void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }
};

const ZoomCase kZoomCases[] = {
    {"InTwice", 1000, {{Op::ZoomIn, 0, 750}, {Op::ZoomIn, 0, 562.5}}, "562"},
    {"Out", 1000, {{Op::ZoomOut, 0, 1333.3333333333333}}, "1333"},
    {"InThenOut", 1000, {{Op::ZoomIn, 0, 750}, {Op::ZoomOut, 0, 1000}}, "1000"},
    // A multiplication by the double nearest 4/3, not a division by 0.75.
    {"OutThenInOn100",
     100,
     {{Op::ZoomOut, 0, 133.33333333333331}, {Op::ZoomIn, 0, 99.99999999999999}},
     "99"},
    // (1 - m) x span, not span / (1 + m).
    {"PinchTwice", 1000, {{Op::Pinch, 0.1, 900}, {Op::Pinch, 0.1, 810}}, "810"},
    {"PinchOut", 1000, {{Op::Pinch, -0.1, 1100}}, "1100"},
    {"PinchZero", 1000, {{Op::Pinch, 0, 1000}}, "1000"},
    // A step of 1 or more would leave no span: refused.
    {"PinchOneRefused", 1000, {{Op::Pinch, 1.0, 1000}}, "1000"},
    {"PinchPastOneRefused", 1000, {{Op::Pinch, 1.5, 1000}}, "1000"},
    {"PinchNaNRefused",
     1000,
     {{Op::Pinch, std::numeric_limits<double>::quiet_NaN(), 1000}},
     "1000"},
};

class ZoomTest : public AppWindowTest, public ::testing::WithParamInterface<ZoomCase> {
protected:
    QPushButton* button(const char* name) { return window().findChild<QPushButton*>(name); }

    // A pinch over the timeline, as Qt delivers a trackpad's zoom gesture.
    void pinch(double m) {
        QWidget* target = scroll().viewport();
        const QPointF local(40, 30);
        const QPointF global = target->mapToGlobal(local);
        QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              local, local, global, m, QPointF{});
        QCoreApplication::sendEvent(target, &e);
    }

    void apply(const Step& s) {
        switch (s.op) {
            case Op::ZoomIn:
                QTest::mouseClick(button("zoomInButton"), Qt::LeftButton);
                break;
            case Op::ZoomOut:
                QTest::mouseClick(button("zoomOutButton"), Qt::LeftButton);
                break;
            case Op::Pinch:
                pinch(s.magnification);
                break;
        }
    }
};

TEST_P(ZoomTest, ChangesOnlyTheSpan) {
    const ZoomCase& c = GetParam();
    launchStandard();
    setWindow(5000, c.startSpan);
    const platform::Rect start = clip().bounds();
    ASSERT_EQ(start.x, 5000);
    ASSERT_EQ(start.width, c.startSpan);

    for (const Step& s : c.steps) {
        apply(s);
        const platform::Rect b = clip().bounds();
        EXPECT_EQ(b.width, s.span);
        EXPECT_EQ(b.x, start.x);
        EXPECT_EQ(b.y, start.y);
        EXPECT_EQ(b.height, start.height);
    }
    // The bounds change alone brings the redraw that rewrites the fields.
    QTest::qWait(20);
    EXPECT_EQ(spanText(), c.spanShown);
    EXPECT_EQ(leftText(), "5000");
}

INSTANTIATE_TEST_SUITE_P(Factors, ZoomTest, ::testing::ValuesIn(kZoomCases), CaseName{});

}  // namespace
}  // namespace apptest
