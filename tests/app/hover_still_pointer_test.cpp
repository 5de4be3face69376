// The hover under a pointer that stays still while the timeline moves under
// it: after every move the label and the bar name what is under the pointer,
// or nothing, as a fresh approach of the pointer to that spot would.
#include <QApplication>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/app/app_harness.h"
#include "view/log_timeline_view.h"

namespace apptest {
namespace {

// Node a: a packet every 1000 units from 90000, each 500 wide, identifier
// t / 1000. Node b has the same times; its identifiers show a MAC sequence.
constexpr std::uint64_t kFirst = 90000, kEvery = 1000, kLast = 130000;
constexpr std::uint16_t kWidth = 500;
constexpr double kLeft = 100000;
constexpr double kPointerX = 105;  // pixel column of the pointer
constexpr double kPointerDocY = 5000;  // inside node a's packets (2200 to 9200)
constexpr double kUnitsPerPx = 10;

std::vector<std::pair<std::string, fixture::NodeData>> spaced_nodes() {
    std::vector<Pkt> a, b;
    for (std::uint64_t t = kFirst; t <= kLast; t += kEvery) {
        a.push_back({t, kWidth, t / 1000});
        b.push_back({t, kWidth, 5000 + t / 1000});
    }
    return {{"node-a", node_of(a)}, {"node-b", node_of(b)}};
}

// Counts what the view tells the application delegate, and passes it on.
struct CountingForwarder : view::LogTimelineDelegate {
    std::shared_ptr<view::LogTimelineDelegate> inner;
    int redraws = 0;
    int descriptions = 0;
    explicit CountingForwarder(std::shared_ptr<view::LogTimelineDelegate> d) : inner(std::move(d)) {}
    void setNodeLabels(const std::vector<std::string>& names) override {
        inner->setNodeLabels(names);
    }
    void viewDidRedraw(const platform::Rect& dirty) override {
        ++redraws;
        inner->viewDidRedraw(dirty);
    }
    void update_pktID(const std::optional<std::string>& d) override {
        ++descriptions;
        inner->update_pktID(d);
    }
};

class StillPointerTest;

struct StillCase {
    const char* name;
    std::function<void(StillPointerTest&)> move;
    friend void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }
};

class StillPointerTest : public AppWindowTest, public ::testing::WithParamInterface<StillCase> {
public:
    void typeInto(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    void typeLeft(double left) { typeInto(delegate().timeTextLeft(), QString::number(left, 'f', 0)); }
    void typeSpan(double span) { typeInto(delegate().timeTextSpan(), QString::number(span, 'f', 0)); }
    // As the keyboard presses it: the pointer does not go to the button.
    void press(const char* button) { window().findChild<QPushButton*>(button)->click(); }
    void pinch(double m) {
        QWidget* target = scroll().viewport();
        const QPointF local(40, 30);
        QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              local, local, target->mapToGlobal(local), m, QPointF{});
        QCoreApplication::sendEvent(target, &e);
    }
    void wheel(QPoint pixelDelta, QPoint angleDelta) {
        QWidget* target = scroll().viewport();
        const QPointF at = pointer();
        QWheelEvent e(at, target->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &e);
    }
    QScrollBar* horizontalBar() {
        for (QScrollBar* b : scroll().findChildren<QScrollBar*>())
            if (b->orientation() == Qt::Horizontal) return b;
        return nullptr;
    }
    void resizeBy(int dw, int dh) {
        const QSize size = window().size() + QSize(dw, dh);
        window().resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().size() == size; }, 2000));
    }
    double viewportWidth() { return scroll().viewport()->width(); }

    // Where the pointer rests: taken once, from the starting window.
    QPoint pointer() {
        if (!pointer_) {
            const double y = clip().transform().toPixel({0, kPointerDocY}).y;
            pointer_ = QPoint(static_cast<int>(kPointerX), static_cast<int>(std::floor(y)));
        }
        return *pointer_;
    }
    std::optional<QPoint> pointer_;

    // The packet of node a painted on the pointer's pixel under the current
    // window, if any: the pixel's centre lies in [t, t + 500) across, and the
    // pointer's row is well inside the packets' rows (2200 to 9200).
    std::optional<std::uint64_t> packetUnderPointer() {
        const platform::ViewTransform t = clip().transform();
        const QPoint p = pointer();
        const platform::Point doc = t.toDocument({p.x() + 0.5, p.y() + 0.5});
        if (!(doc.y > 2300 && doc.y < 9100) || clip().bounds().width >= 20000) return std::nullopt;
        if (doc.x < kFirst || doc.x >= kLast + kWidth) return std::nullopt;
        const auto k = static_cast<std::uint64_t>((doc.x - kFirst) / kEvery);
        const std::uint64_t start = kFirst + k * kEvery;
        if (doc.x >= static_cast<double>(start + kWidth)) return std::nullopt;
        return start;
    }

    // Lets every redraw that is due happen: waits until 100 ms pass without
    // one. A redraw that asks for the next would never let that happen.
    void settle() {
        const bool quiet = QTest::qWaitFor(
            [&] {
                const int before = counts ? counts->redraws : 0;
                QTest::qWait(100);
                return (counts ? counts->redraws : 0) == before;
            },
            10000);
        EXPECT_TRUE(quiet) << "the redraws do not stop";
    }
    // Waits for the redraw a move brings, then as settle().
    void settleAfter(int redrawsBefore) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return counts->redraws > redrawsBefore; }, 10000));
        settle();
    }

    std::string label() { return delegate().pktID_label()->text().toStdString(); }

    void expectShows(std::optional<std::uint64_t> start, const std::string& where) {
        // A redraw asked for during a paint is not lost.
        EXPECT_FALSE(timeline().needsDisplay()) << where;
        if (!start) {
            EXPECT_EQ(label(), "") << where;
            EXPECT_FALSE(view::highlight_path.has_value()) << where;
            return;
        }
        EXPECT_EQ(label(), "Pkt ID: " + std::to_string(*start / 1000) + "\n") << where;
        ASSERT_TRUE(view::highlight_path.has_value()) << where;
        EXPECT_EQ(*view::highlight_path, (platform::Rect{static_cast<double>(*start), 2000,
                                                          static_cast<double>(kWidth), 400}))
            << where;
    }

    // Launches, shows [100000, 100000 + 10 units a pixel) and hovers the
    // packet at 101000.
    void hoverFirstPacket() {
        const DialogSeen seen = launch(log_file("spaced.h5", spaced_nodes()));
        ASSERT_EQ(seen.count, 1);
        counts = std::make_shared<CountingForwarder>(main_.delegate);
        timeline().setAppDelegate(counts);
        setWindow(kLeft, kUnitsPerPx * viewportWidth());
        ASSERT_LT(clip().bounds().width, 20000);
        QTest::mouseMove(scroll().viewport(), pointer() - QPoint(50, 0));  // a gap
        settle();
        ASSERT_EQ(label(), "");
        const int redraws = counts->redraws;
        QTest::mouseMove(scroll().viewport(), pointer());
        settleAfter(redraws);
        ASSERT_EQ(packetUnderPointer(), std::optional<std::uint64_t>(101000));
        expectShows(101000, "hovered");
    }

    std::shared_ptr<CountingForwarder> counts;
};

TEST_P(StillPointerTest, HoverNamesWhatIsUnderThePointer) {
    hoverFirstPacket();
    const int redraws = counts->redraws;
    GetParam().move(*this);
    settleAfter(redraws);
    expectShows(packetUnderPointer(), "after the move");

    // The areas now under the pointer are the ones it leaves.
    QTest::mouseMove(scroll().viewport(), pointer() + QPoint(1, 0));
    QTest::mouseMove(horizontalBar(), horizontalBar()->rect().center());
    settle();
    expectShows(std::nullopt, "after leaving the timeline");
}

const StillCase kMoves[] = {
    {"LeftEdgeTypedOntoAPacket", [](StillPointerTest& t) { t.typeLeft(102000); }},
    {"LeftEdgeTypedOntoAGap", [](StillPointerTest& t) { t.typeLeft(100500); }},
    {"SpanTypedOntoAPacket", [](StillPointerTest& t) { t.typeSpan(20 * t.viewportWidth()); }},
    {"SpanTypedTooWideToTrack", [](StillPointerTest& t) { t.typeSpan(30000); }},
    {"ZoomInOntoAGap", [](StillPointerTest& t) { t.press("zoomInButton"); }},
    {"ZoomOutKeepsThePacket", [](StillPointerTest& t) { t.press("zoomOutButton"); }},
    {"PinchOntoAPacket", [](StillPointerTest& t) { t.pinch(-1.0); }},
    {"TrackpadScroll", [](StillPointerTest& t) { t.wheel({-200, 0}, {}); }},
    {"WheelNotch", [](StillPointerTest& t) { t.wheel({}, {0, -120}); }},
    {"ScrollBarStep",
     [](StillPointerTest& t) { t.horizontalBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
    {"ResizeTaller", [](StillPointerTest& t) { t.resizeBy(0, 60); }},
    {"ResizeWider", [](StillPointerTest& t) { t.resizeBy(80, 0); }},
};

INSTANTIATE_TEST_SUITE_P(Moves, StillPointerTest, ::testing::ValuesIn(kMoves), CaseName{});

// What each move above must change, so that the table shows the fault.
TEST_F(StillPointerTest, MovesReachPacketsAndGaps) {
    hoverFirstPacket();
    int packets = 0, gaps = 0, same = 0;
    for (const StillCase& c : kMoves) {
        setWindow(kLeft, kUnitsPerPx * viewportWidth());
        c.move(*this);
        const std::optional<std::uint64_t> under = packetUnderPointer();
        if (!under) ++gaps;
        else if (*under == 101000) ++same;
        else ++packets;
    }
    EXPECT_GE(packets, 3);
    EXPECT_GE(gaps, 3);
    EXPECT_GE(same, 1);
}

// The entry's redraw re-registers the same area under the pointer: no second
// entry, no exit, one redraw; a plain redraw then changes nothing.
TEST_F(StillPointerTest, OneEntryOneDescriptionOneRedraw) {
    const DialogSeen seen = launch(log_file("spaced.h5", spaced_nodes()));
    ASSERT_EQ(seen.count, 1);
    counts = std::make_shared<CountingForwarder>(main_.delegate);
    timeline().setAppDelegate(counts);
    setWindow(kLeft, kUnitsPerPx * viewportWidth());
    QTest::mouseMove(scroll().viewport(), pointer() - QPoint(50, 0));
    settle();
    ASSERT_EQ(label(), "");
    const int redraws = counts->redraws;
    const int descriptions = counts->descriptions;

    QTest::mouseMove(scroll().viewport(), pointer());
    settleAfter(redraws);
    EXPECT_EQ(counts->descriptions, descriptions + 1);
    EXPECT_EQ(counts->redraws, redraws + 1);
    expectShows(101000, "entered");

    redraw();  // paints at once
    settle();
    EXPECT_EQ(counts->descriptions, descriptions + 1);
    EXPECT_EQ(counts->redraws, redraws + 2);
    expectShows(101000, "redrawn");
}

}  // namespace
}  // namespace apptest
