// One redraw of the whole view: white, every published band, the hover bar,
// and the report to the delegate last.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "platform/scroll_view.h"
#include "tests/view/view_test_support.h"

namespace {

using platform::Color;
using platform::DrawOp;
using platform::Rect;
using viewtest::DelegateCall;
using viewtest::Pkt;

constexpr double k256 = 1 / 256.0;

// A view in a scroll view, its clip view connected, on a wide document so
// that the bounds a test sets stay as given.
class Redraw : public ::testing::Test {
protected:
    void SetUp() override {
        pktlog::reset_pkt_log();
        view = new view::LogTimelineView();
        scroll.setDocumentView(view);
        view->setFrameSize({1e15, 45500});
        view->setLogTimelineClipView(scroll.contentView());
        view->setAppDelegate(delegate);
    }
    void setWindow(double left, double span) {
        scroll.contentView()->setBounds({left, 0, span, 45500});
        ASSERT_EQ(scroll.contentView()->bounds(), (Rect{left, 0, span, 45500}));
    }
    void redraw(const Rect& dirty = {0, 0, 100, 100}) {
        gc.ops.clear();
        view->drawRect(gc, dirty);
    }

    platform::ScrollView scroll;
    view::LogTimelineView* view = nullptr;  // owned by the scroll view
    platform::RecordingContext gc;
    std::shared_ptr<viewtest::RecordingDelegate> delegate =
        std::make_shared<viewtest::RecordingDelegate>();
};

DrawOp line(double x0, double x1, double y, double width) {
    return {DrawOp::Kind::StrokeLine, {}, {x0, y}, {x1, y}, Color::black(), width};
}

// Without a clip view every band is drawn against the zero rectangle and the
// bar is never dropped.
TEST_F(Redraw, UnsetClipViewGivesZeroWindowAndKeepsTheBar) {
    view->setLogTimelineClipView(nullptr);
    viewtest::fill_slot(0, {{0, 2, 10, 20, 0xFF000000, 1}, {5, 2, 10, 20, 0xFF000000, 2}});
    pktlog::pkt_log.n_nodes_view = 1;
    view::highlight_path = Rect{1, 2, 30000, 4};

    const Rect dirty{10, 20, 30, 40};
    redraw(dirty);

    std::vector<DrawOp> expected = {{DrawOp::Kind::FillRect, dirty, {}, {}, Color::white(), 0}};
    for (double y : {7700, 8200, 8700, 9200, 9700, 10200, 10700})
        expected.push_back(line(0, 0, y, 20));
    expected.push_back(
        {DrawOp::Kind::FillRectPath, {0, 210, 2, 10}, {}, {}, {0, 0, 0, 255 * k256}, 0});
    expected.push_back(line(0, 0, 2200, 50));
    expected.push_back({DrawOp::Kind::FillRectPath, {1, 2, 30000, 4}, {}, {}, Color::black(), 0});
    EXPECT_EQ(gc.ops, expected);

    // The zero window is narrow: the packet at 0 is tracked.
    ASSERT_EQ(view::tracking_areas.size(), 1u);
    EXPECT_EQ(viewtest::info_of(view::tracking_areas[0]).pkt_id, 1u);
}

TEST_F(Redraw, ReportsTheDirtyRectLastAfterRestoring) {
    viewtest::fill_slot(0, {{1000, 2, 10, 20, 0xFF000000, 1}});
    pktlog::pkt_log.n_nodes_view = 1;
    setWindow(500, 1000);
    int depth_then = -1;
    std::size_t ops_then = 0;
    delegate->on_call = [&](const DelegateCall&) {
        depth_then = gc.saveDepth();
        ops_then = gc.ops.size();
    };

    const Rect dirty{600, 50, 20, 10};
    redraw(dirty);

    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].kind, DelegateCall::Kind::DidRedraw);
    EXPECT_EQ(delegate->calls[0].dirty, dirty);
    EXPECT_EQ(depth_then, 0);
    EXPECT_EQ(ops_then, gc.ops.size());
    // The band's line width and colour went with the restore.
    EXPECT_EQ(gc.defaultLineWidth(), platform::RecordingContext{}.defaultLineWidth());
    // Only the dirty rect is painted white; the band covers the whole window.
    EXPECT_EQ(gc.ops.front().rect, dirty);
    EXPECT_EQ(gc.ops.back(), line(500, 1500, 2200, 50));
}

TEST_F(Redraw, NothingLoadedStillPaintsAndReports) {
    redraw({0, 0, 5, 5});
    ASSERT_EQ(gc.ops.size(), 1u);
    EXPECT_EQ(gc.ops[0].kind, DrawOp::Kind::FillRect);
    EXPECT_EQ(delegate->of(DelegateCall::Kind::DidRedraw).size(), 1u);
}

// The published count picks the bands; each slot at its own offset, in slot
// order; a count beyond the three slots draws the three.
struct CountRow {
    const char* name;
    int n_nodes_view;
    std::vector<double> base_lines;
};

class PublishedCount : public Redraw, public ::testing::WithParamInterface<CountRow> {};

TEST_P(PublishedCount, Bands) {
    for (int s = 0; s < pktlog::MAX_NODES; ++s)
        viewtest::fill_slot(s, {{100, 1, 0, 1, 0, static_cast<std::uint64_t>(s)}});
    pktlog::pkt_log.n_nodes_view = GetParam().n_nodes_view;
    setWindow(0, 1000);
    redraw();

    std::vector<double> base;
    for (const auto& op : viewtest::ops_of(gc, DrawOp::Kind::StrokeLine))
        if (op.lineWidth == 50) base.push_back(op.from.y);
    EXPECT_EQ(base, GetParam().base_lines);
    EXPECT_EQ(viewtest::filled_paths(gc).size(), GetParam().base_lines.size());
    EXPECT_EQ(view::tracking_areas.size(), GetParam().base_lines.size());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PublishedCount,
                         ::testing::Values(CountRow{"Negative", -1, {}},
                                           CountRow{"Zero", 0, {}},
                                           CountRow{"One", 1, {2200}},
                                           CountRow{"Two", 2, {2200, 17000}},
                                           CountRow{"Three", 3, {2200, 17000, 32000}},
                                           CountRow{"BeyondTheSlots", 4, {2200, 17000, 32000}}),
                         viewtest::RowName{});
// clang-format on

TEST_F(Redraw, TwoBandsAtTheirOffsets) {
    viewtest::fill_slot(0, {{100, 1, 5, 6, 0, 0}});
    viewtest::fill_slot(1, {{100, 1, 5, 6, 0, 1}});
    pktlog::pkt_log.n_nodes_view = 2;
    setWindow(0, 1000);
    redraw();
    std::vector<double> ys;
    for (const auto& op : viewtest::ops_of(gc, DrawOp::Kind::StrokeLine)) ys.push_back(op.from.y);
    const std::vector<double> expected = {7700,  8200,  8700,  9200,  9700,  10200, 10700, 2200,
                                          22500, 23000, 23500, 24000, 24500, 25000, 25500, 17000};
    EXPECT_EQ(ys, expected);
    EXPECT_EQ(viewtest::filled_paths(gc),
              (std::vector<Rect>{{100, 205, 1, 1}, {100, 15005, 1, 1}}));
}

TEST_F(Redraw, SecondRedrawReplacesAllAreas) {
    for (int s = 0; s < 3; ++s)
        viewtest::fill_slot(s, {{100, 1, 0, 1, 0, 0}, {200, 1, 0, 1, 0, 1}});
    pktlog::pkt_log.n_nodes_view = 3;
    setWindow(0, 1000);

    redraw();
    const std::vector<platform::TrackingAreaPtr> first = view->trackingAreas();
    ASSERT_EQ(first.size(), 6u);
    redraw();
    const std::vector<platform::TrackingAreaPtr>& second = view->trackingAreas();
    ASSERT_EQ(second.size(), 6u);
    for (const auto& a : first) EXPECT_EQ(std::find(second.begin(), second.end(), a), second.end());
    // The list holds the registered areas, newest first.
    EXPECT_TRUE(std::equal(second.rbegin(), second.rend(), view::tracking_areas.begin(),
                           view::tracking_areas.end()));

    // A wide span registers none and removes the last ones.
    setWindow(0, 20000);
    redraw();
    EXPECT_TRUE(view->trackingAreas().empty());
    EXPECT_TRUE(view::tracking_areas.empty());
}

// The bar after an entry, at a later span: dropped only above 20000, and a
// dropped bar stays dropped when the span narrows again. The label is not
// touched by redraws.
struct SpanBarRow {
    const char* name;
    double span;
    bool bar_kept;
    bool areas;
};

class BarAtSpan : public Redraw, public ::testing::WithParamInterface<SpanBarRow> {};

TEST_P(BarAtSpan, Kept) {
    const SpanBarRow& row = GetParam();
    viewtest::fill_slot(0, {{1000, 40, 10, 20, 0xFF00FF00, 4100}});
    pktlog::pkt_log.n_nodes_view = 1;
    setWindow(0, 5000);
    redraw();
    ASSERT_EQ(view::tracking_areas.size(), 1u);
    view->mouseEntered(viewtest::event_for(view::tracking_areas[0]));
    const Rect bar{1000, 2000, 40, 400};
    ASSERT_EQ(view::highlight_path, bar);

    setWindow(0, row.span);
    redraw();
    const DrawOp bar_op{DrawOp::Kind::FillRectPath, bar, {}, {}, Color::black(), 0};
    EXPECT_EQ(gc.ops.back() == bar_op, row.bar_kept);
    EXPECT_EQ(view::highlight_path.has_value(), row.bar_kept);
    EXPECT_EQ(!view::tracking_areas.empty(), row.areas);

    setWindow(0, 5000);
    redraw();
    EXPECT_EQ(view::highlight_path.has_value(), row.bar_kept);

    const auto sent = delegate->of(DelegateCall::Kind::PktID);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].description, "Pkt ID: 4100 (MAC seq: 4)\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, BarAtSpan,
                         ::testing::Values(SpanBarRow{"JustBelow20000", 19999.5, true, true},
                                           SpanBarRow{"Exactly20000", 20000, true, false},
                                           SpanBarRow{"JustAbove20000", 20000.5, false, false}),
                         viewtest::RowName{});
// clang-format on

// Initialising a view resets the process-wide state.
TEST(ViewInit, ResetsProcessWideState) {
    pktlog::reset_pkt_log();
    view::LogTimelineView first;
    pktlog::pkt_log.node_names = {"a", "b"};
    platform::RecordingContext gc;
    viewtest::Band({{0, 1, 0, 1, 0, 0}}).draw(first, gc, {}, 200);
    view::highlight_path = Rect{1, 2, 3, 4};
    ASSERT_EQ(view::tracking_areas.size(), 1u);

    view::LogTimelineView second;
    EXPECT_TRUE(pktlog::pkt_log.node_names.empty());
    EXPECT_GE(pktlog::pkt_log.node_names.capacity(), 3u);
    EXPECT_TRUE(view::tracking_areas.empty());
    EXPECT_EQ(view::highlight_path, std::nullopt);
    EXPECT_TRUE(second.isOpaque());
}

}  // namespace
