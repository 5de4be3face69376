// What one node's band draws and tracks, against a recording context.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/view/view_test_support.h"

namespace {

using platform::Color;
using platform::DrawOp;
using platform::Rect;
using viewtest::Band;
using viewtest::Pkt;

constexpr double k256 = 1 / 256.0;

class BandDrawing : public ::testing::Test {
protected:
    void SetUp() override { pktlog::reset_pkt_log(); }
    view::LogTimelineView view;
    platform::RecordingContext gc;
};

DrawOp line(double x0, double x1, double y, double width) {
    return {DrawOp::Kind::StrokeLine, {}, {x0, y}, {x1, y}, Color::black(), width};
}

DrawOp path(Rect r, Color c) { return {DrawOp::Kind::FillRectPath, r, {}, {}, c, 0}; }

TEST_F(BandDrawing, ExactOpsAndAreasOfOneBand) {
    const Band band({{1100, 50, 3000, 4000, 0x80FF4020, 7}, {1500, 10, 100, 50, 0xFFFFFFFF, 4101}});
    // Only the window's x and width matter; its y and height are ignored.
    band.draw(view, gc, {1000, 5, 1000, 7}, 200);

    const std::vector<DrawOp> expected = {
        line(1000, 2000, 7700, 20),
        line(1000, 2000, 8200, 20),
        line(1000, 2000, 8700, 20),
        line(1000, 2000, 9200, 20),
        line(1000, 2000, 9700, 20),
        line(1000, 2000, 10200, 20),
        line(1000, 2000, 10700, 20),
        path({1100, 3200, 50, 1000}, {255 * k256, 64 * k256, 32 * k256, 128 * k256}),
        path({1500, 300, 10, -50}, {255 * k256, 255 * k256, 255 * k256, 255 * k256}),
        line(1000, 2000, 2200, 50),
    };
    EXPECT_EQ(gc.ops, expected);
    EXPECT_EQ(gc.defaultLineWidth(), 50);

    // Newest first in the list; the view holds the same areas.
    ASSERT_EQ(view::tracking_areas.size(), 2u);
    const auto& newest = view::tracking_areas[0];
    const auto& oldest = view::tracking_areas[1];
    EXPECT_EQ(newest->rect, (Rect{1500, 300, 10, -50}));
    EXPECT_EQ(newest->options, 0x81u);
    EXPECT_EQ(newest->owner, &view);
    EXPECT_EQ(viewtest::info_of(newest), (view::PktAreaInfo{4101, 1500, 2000.0f, 10, 400}));
    EXPECT_EQ(oldest->rect, (Rect{1100, 3200, 50, 1000}));
    EXPECT_EQ(viewtest::info_of(oldest), (view::PktAreaInfo{7, 1100, 2000.0f, 50, 400}));
    EXPECT_EQ(view.trackingAreas(), (std::vector<platform::TrackingAreaPtr>{oldest, newest}));
}

// One packet per row: its rectangle, colour and area.
struct PacketRow {
    const char* name;
    Rect window;
    std::uint32_t off_y;
    Pkt pkt;
    Rect rect;
    Color color;
    bool tracked;
};

class PacketGeometry : public BandDrawing, public ::testing::WithParamInterface<PacketRow> {};

TEST_P(PacketGeometry, RectColourAndArea) {
    const PacketRow& row = GetParam();
    const Band band({row.pkt});
    band.draw(view, gc, row.window, row.off_y);

    ASSERT_EQ(viewtest::ops_of(gc, DrawOp::Kind::FillRectPath),
              (std::vector<DrawOp>{path(row.rect, row.color)}));
    if (!row.tracked) {
        EXPECT_TRUE(view::tracking_areas.empty());
        return;
    }
    ASSERT_EQ(view::tracking_areas.size(), 1u);
    EXPECT_EQ(view::tracking_areas[0]->rect, row.rect);
    const float bar_y = static_cast<float>(row.off_y) + 1800.0f;
    EXPECT_EQ(viewtest::info_of(view::tracking_areas[0]),
              (view::PktAreaInfo{row.pkt.id, row.pkt.t, bar_y, row.pkt.w, 400}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, PacketGeometry,
    ::testing::Values(
        PacketRow{"NegativeHeight", {0, 0, 1000, 0}, 200, {10, 5, 900, 100, 0xFF000000, 1},
                  {10, 1100, 5, -800}, {0, 0, 0, 255 * k256}, true},
        // Invisible, but still tracked.
        PacketRow{"AlphaZero", {0, 0, 1000, 0}, 200, {10, 5, 1, 2, 0x00FF8001, 2},
                  {10, 201, 5, 1}, {255 * k256, 128 * k256, 1 * k256, 0}, true},
        PacketRow{"All255", {0, 0, 1000, 0}, 200, {10, 5, 1, 2, 0xFFFFFFFF, 3},
                  {10, 201, 5, 1}, {255 * k256, 255 * k256, 255 * k256, 255 * k256}, true},
        PacketRow{"ZeroWidth", {0, 0, 1000, 0}, 200, {10, 0, 1, 2, 0x01020304, 4},
                  {10, 201, 0, 1}, {2 * k256, 3 * k256, 4 * k256, 1 * k256}, true},
        PacketRow{"Slot1FullRange", {0, 0, 1000, 0}, 15000, {10, 65535, 65535, 0, 0, 5},
                  {10, 80535, 65535, 0 - 65535}, {0, 0, 0, 0}, true},
        PacketRow{"Slot2", {0, 0, 1000, 0}, 30000, {10, 1, 0, 10, 0, 6},
                  {10, 30000, 1, 10}, {0, 0, 0, 0}, true},
        // 65535 x 100000 passes the signed 32-bit range: the exact product.
        PacketRow{"WidthTimesLargestStep", {0, 0, 1e9, 0}, 200, {0, 65535, 0, 1, 0, 7},
                  {0, 200, 6553500000.0, 1}, {0, 0, 0, 0}, false},
        // The x is the exact start, as a double.
        PacketRow{"StartAbove2To24", {123456000, 0, 1000, 0}, 200, {123456789, 3, 0, 1, 0, 8},
                  {123456789, 200, 3, 1}, {0, 0, 0, 0}, true}),
    viewtest::RowName{});
// clang-format on

// The span picks the thinning step (strict thresholds) and whether packets
// are tracked (below 20000 only). Packet i starts at i, 3 wide.
struct SpanRow {
    const char* name;
    double span;
    std::vector<std::uint32_t> drawn;  // indices
    std::uint32_t step;
    bool tracked;
};

std::vector<std::uint32_t> all25() {
    std::vector<std::uint32_t> v;
    for (std::uint32_t i = 0; i < 25; ++i) v.push_back(i);
    return v;
}

class SpanSteps : public BandDrawing, public ::testing::WithParamInterface<SpanRow> {};

TEST_P(SpanSteps, StepAndTracking) {
    const SpanRow& row = GetParam();
    std::vector<Pkt> pkts;
    for (std::uint32_t i = 0; i < 25; ++i) pkts.push_back({i, 3, 10, 20, 0xFF000000 | i, i});
    Band(pkts).draw(view, gc, {0, 0, row.span, 0}, 200);

    std::vector<Rect> expected;
    for (std::uint32_t i : row.drawn) expected.push_back({double(i), 210, 3.0 * row.step, 10});
    EXPECT_EQ(viewtest::filled_paths(gc), expected);

    // Grid and base lines span the window, zero long for a zero window.
    const auto lines = viewtest::ops_of(gc, DrawOp::Kind::StrokeLine);
    ASSERT_EQ(lines.size(), 8u);
    for (const auto& l : lines) {
        EXPECT_EQ(l.from.x, 0);
        EXPECT_EQ(l.to.x, row.span);
    }

    if (!row.tracked) {
        EXPECT_TRUE(view::tracking_areas.empty());
        EXPECT_TRUE(view.trackingAreas().empty());
        return;
    }
    ASSERT_EQ(view::tracking_areas.size(), row.drawn.size());
    for (std::size_t j = 0; j < row.drawn.size(); ++j) {
        // Newest first.
        const auto& area = view::tracking_areas[row.drawn.size() - 1 - j];
        EXPECT_EQ(viewtest::info_of(area).pkt_id, row.drawn[j]);
        EXPECT_EQ(viewtest::info_of(area).r_w, 3);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, SpanSteps,
    ::testing::Values(SpanRow{"ZeroWindow", 0, {0}, 1, true},  // both cuts at 0
                      SpanRow{"JustBelow20000", 19999.5, all25(), 1, true},
                      SpanRow{"Exactly20000", 20000, all25(), 1, false},
                      SpanRow{"Exactly1000000", 1000000, all25(), 1, false},
                      SpanRow{"JustAbove1000000", 1000000.5, {0, 10, 20}, 10, false},
                      SpanRow{"Exactly5000000", 5000000, {0, 10, 20}, 10, false},
                      SpanRow{"JustAbove5000000", 5000000.5, {0}, 100, false},
                      SpanRow{"Exactly50000000", 50000000, {0}, 100, false},
                      SpanRow{"JustAbove50000000", 50000000.5, {0}, 1000, false},
                      SpanRow{"Exactly500000000", 500000000, {0}, 1000, false},
                      SpanRow{"JustAbove500000000", 500000000.5, {0}, 100000, false}),
    viewtest::RowName{});
// clang-format on

// The left and right cuts and the end of the scan.
struct CutRow {
    const char* name;
    Rect window;
    std::vector<Pkt> pkts;
    std::vector<Rect> drawn;
};

std::vector<Pkt> step_skip_log() {
    // Window 10000000 + 2000000 (step 10): cuts at 9800000 and 12400000.
    std::vector<Pkt> p;
    p.push_back({9799000, 999, 0, 1, 0, 0});  // ends 1 before the left cut; drawn 9990 wide
    for (std::uint64_t i = 1; i < 10; ++i) p.push_back({9799000 + i, 1, 0, 1, 0, i});
    p.push_back({9900000, 1, 0, 1, 0, 10});
    for (std::uint64_t i = 11; i < 20; ++i) p.push_back({9900000 + i, 1, 0, 1, 0, i});
    p.push_back({12400001, 1, 0, 1, 0, 20});  // beyond the right cut
    p.push_back({12400002, 1, 0, 1, 0, 21});
    return p;
}

class Cuts : public BandDrawing, public ::testing::WithParamInterface<CutRow> {};

TEST_P(Cuts, DrawnPackets) {
    const CutRow& row = GetParam();
    Band(row.pkts).draw(view, gc, row.window, 200);
    EXPECT_EQ(viewtest::filled_paths(gc), row.drawn);
    EXPECT_EQ(viewtest::ops_of(gc, DrawOp::Kind::StrokeLine).size(), 8u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, Cuts,
    ::testing::Values(
        // Window 1000 + 1000: cuts at 900 and 2200.
        CutRow{"Edges",
               {1000, 0, 1000, 0},
               {{889, 10, 0, 1, 0, 0},    // ends left of the cut
                {890, 10, 0, 1, 0, 1},    // ends exactly at the cut
                {1500, 5, 0, 1, 0, 2},    // inside
                {2200, 7, 0, 1, 0, 3},    // starts exactly at the right cut
                {2201, 1, 0, 1, 0, 4},    // past it: the scan ends here
                {1500, 2, 0, 1, 0, 5}},   // out of order, never examined
               {{890, 200, 10, 1}, {1500, 200, 5, 1}, {2200, 200, 7, 1}}},
        CutRow{"StepSkipsByStoredWidth", {10000000, 0, 2000000, 0}, step_skip_log(),
               {{9900000, 200, 10, 1}}},
        CutRow{"NoPackets", {1000, 0, 1000, 0}, {}, {}}),
    viewtest::RowName{});
// clang-format on

// A node of 2^32 - 1 packets at step 100000: the last examined index plus the
// step passes 2^32, and the scan must still end. The arrays are sparse
// mappings whose untouched pages read as zero.
TEST_F(BandDrawing, ScanEndsAtTheTopOfTheIndexRange) {
    constexpr std::uint32_t n = std::numeric_limits<std::uint32_t>::max();
    const std::size_t t_bytes = std::size_t{n} * sizeof(std::uint64_t);
    const std::size_t w_bytes = std::size_t{n} * sizeof(std::uint16_t);
    void* t = mmap(nullptr, t_bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    void* w = mmap(nullptr, w_bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (t == MAP_FAILED || w == MAP_FAILED) {
        if (t != MAP_FAILED) munmap(t, t_bytes);
        if (w != MAP_FAILED) munmap(w, w_bytes);
        GTEST_SKIP() << "no room for a sparse 2^32-element mapping";
    }
    // Every packet starts at 0 and lies left of the window: each examined one
    // is skipped, only the arrays of times and widths are read.
    view.draw_pkts(gc, {1e12, 0, 1e9, 0}, 200, n, static_cast<const std::uint64_t*>(t),
                   static_cast<const std::uint16_t*>(w), nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(viewtest::filled_paths(gc).empty());
    EXPECT_EQ(viewtest::ops_of(gc, DrawOp::Kind::StrokeLine).size(), 8u);
    munmap(t, t_bytes);
    munmap(w, w_bytes);
}

}  // namespace
