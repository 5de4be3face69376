// Entering and leaving packet tracking areas: the description, the bar and
// the redraw requests.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/view/view_test_support.h"

namespace {

using platform::Rect;
using view::PktAreaInfo;
using viewtest::DelegateCall;

// Counts redraw requests; areas are registered with the pointer outside.
class CountingHost final : public platform::ViewHost {
public:
    // Counts viewNeedsDisplay calls, so each row can state exactly how many redraws its events
    // cause.
    int redraws = 0;
    void viewNeedsDisplay(platform::View&) override { ++redraws; }
    void viewFrameSizeChanged(platform::View&) override {}
    void viewAddedTrackingArea(platform::View&, platform::TrackingArea& a) override {
        // Clearing the flag means registering an area never counts as the pointer being inside it.
        a.pointerInside = false;
    }
};

class Hover : public ::testing::Test {
protected:
    void SetUp() override {
        // The host is set before any event so that every redraw request is counted.
        view.setHost(&host);
        view.setAppDelegate(delegate);
    }
    // Only PktID calls are kept. Other delegate calls do not affect these tables.
    std::vector<DelegateCall> pktIDCalls() const { return delegate->of(DelegateCall::Kind::PktID); }

    view::LogTimelineView view;
    CountingHost host;
    std::shared_ptr<viewtest::RecordingDelegate> delegate =
        std::make_shared<viewtest::RecordingDelegate>();
};

// Description and bar of one entry.
struct EnterRow {
    const char* name;
    PktAreaInfo info;
    std::string description;
    Rect bar;
};

class Entry : public Hover, public ::testing::WithParamInterface<EnterRow> {};

TEST_P(Entry, DescriptionThenBar) {
    const EnterRow& row = GetParam();
    view.mouseEntered(viewtest::event_for(viewtest::packet_area(view, row.info)));

    const auto calls = pktIDCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].description, row.description);
    // highlight_then records the bar as it stood when the description was sent. Here no bar exists
    // yet, so the description goes out before the bar is made.
    EXPECT_EQ(calls[0].highlight_then, std::nullopt);  // sent before the bar is made
    EXPECT_EQ(view::highlight_path, row.bar);
    EXPECT_EQ(host.redraws, 1);
}

// The rows show that "(MAC seq: N)" appears only from id 4096 on, with N equal to the id modulo
// 4096. For example, 74565 = 18 × 4096 + 837, and the largest id gives 4095. Starts of 2^24 + 1
// and 2^53 check that the bar's x stays exact.
constexpr std::uint64_t kMaxId = std::numeric_limits<std::uint64_t>::max();

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, Entry,
    ::testing::Values(
        EnterRow{"Id0", {0, 100, 2000.0f, 5, 400}, "Pkt ID: 0\n", {100, 2000, 5, 400}},
        EnterRow{"Id4095", {4095, 100, 2000.0f, 5, 400}, "Pkt ID: 4095\n", {100, 2000, 5, 400}},
        EnterRow{"Id4096", {4096, 100, 2000.0f, 5, 400}, "Pkt ID: 4096 (MAC seq: 0)\n",
                 {100, 2000, 5, 400}},
        EnterRow{"Id8191", {8191, 100, 2000.0f, 5, 400}, "Pkt ID: 8191 (MAC seq: 4095)\n",
                 {100, 2000, 5, 400}},
        EnterRow{"Id74565", {74565, 100, 2000.0f, 5, 400}, "Pkt ID: 74565 (MAC seq: 837)\n",
                 {100, 2000, 5, 400}},
        EnterRow{"IdMax", {kMaxId, 100, 2000.0f, 5, 400},
                 "Pkt ID: 18446744073709551615 (MAC seq: 4095)\n", {100, 2000, 5, 400}},
        // The bar starts at the packet's exact start, beyond 2^24 too.
        EnterRow{"Start2To24", {1, 16777216, 16800.0f, 65535, 400}, "Pkt ID: 1\n",
                 {16777216, 16800, 65535, 400}},
        EnterRow{"Start2To24Plus1", {1, 16777217, 16800.0f, 7, 400}, "Pkt ID: 1\n",
                 {16777217, 16800, 7, 400}},
        EnterRow{"Start123456789", {1, 123456789, 31800.0f, 0, 400}, "Pkt ID: 1\n",
                 {123456789, 31800, 0, 400}},
        EnterRow{"Start2To53", {1, 9007199254740992ull, 2000.0f, 3, 400}, "Pkt ID: 1\n",
                 {9007199254740992.0, 2000, 3, 400}}),
    viewtest::RowName{});
// clang-format on

// Sequences of events over two packet areas A and B.
enum class Ev { EnterA, EnterB, ExitA, ExitB };

struct SentText {
    // Null for a call that clears the description, as each exit in the rows sends one.
    std::optional<std::string> description;
    std::optional<Rect> highlight_then;
};

struct StateRow {
    const char* name;
    std::vector<Ev> events;
    std::optional<Rect> bar;
    std::vector<SentText> sent;
    // The rows show that each entry requests one redraw, and an exit requests one only while a bar
    // is showing. For example, EnterB, ExitB, ExitA gives 2, because the second exit finds no bar.
    int redraws;
};

constexpr PktAreaInfo kA{5, 1000, 2000.0f, 40, 400};
// The id 3 × 4096 + 17 gives MAC seq 17. The start, 123456789, is odd and above 2^24, so a float
// would round it and the bar's x would no longer match.
constexpr PktAreaInfo kB{3 * 4096 + 17, 123456789, 16800.0f, 7, 400};
constexpr Rect kBarA{1000, 2000, 40, 400};
constexpr Rect kBarB{123456789, 16800, 7, 400};
const std::string kTextA = "Pkt ID: 5\n";
const std::string kTextB = "Pkt ID: 12305 (MAC seq: 17)\n";

class States : public Hover, public ::testing::WithParamInterface<StateRow> {};

TEST_P(States, Table) {
    const StateRow& row = GetParam();
    // Both areas are made once and reused, so each exit event targets the same area object its
    // entry used.
    const auto a = viewtest::packet_area(view, kA);
    const auto b = viewtest::packet_area(view, kB);
    for (Ev e : row.events) {
        switch (e) {
            case Ev::EnterA:
                view.mouseEntered(viewtest::event_for(a));
                break;
            case Ev::EnterB:
                view.mouseEntered(viewtest::event_for(b));
                break;
            case Ev::ExitA:
                view.mouseExited(viewtest::event_for(a));
                break;
            case Ev::ExitB:
                view.mouseExited(viewtest::event_for(b));
                break;
        }
    }
    EXPECT_EQ(view::highlight_path, row.bar);
    EXPECT_EQ(host.redraws, row.redraws);
    const auto calls = pktIDCalls();
    ASSERT_EQ(calls.size(), row.sent.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // The index appears in each message because a row can expect several calls in a fixed
        // order.
        EXPECT_EQ(calls[i].description, row.sent[i].description) << "call " << i;
        EXPECT_EQ(calls[i].highlight_then, row.sent[i].highlight_then) << "call " << i;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, States,
    ::testing::Values(
        StateRow{"Entry", {Ev::EnterA}, kBarA, {{kTextA, std::nullopt}}, 1},
        StateRow{"ExitWithBar",
                 {Ev::EnterA, Ev::ExitA},
                 std::nullopt,
                 {{kTextA, std::nullopt}, {std::nullopt, std::nullopt}},
                 2},
        StateRow{"ExitWithoutBar", {Ev::ExitA}, std::nullopt, {{std::nullopt, std::nullopt}}, 0},
        StateRow{"EntryIntoBMovesBar",
                 {Ev::EnterA, Ev::EnterB},
                 kBarB,
                 {{kTextA, std::nullopt}, {kTextB, kBarA}},
                 2},
        // The exit is not matched against the bar.
        StateRow{"EntryIntoBThenExitFromA",
                 {Ev::EnterA, Ev::EnterB, Ev::ExitA},
                 std::nullopt,
                 {{kTextA, std::nullopt}, {kTextB, kBarA}, {std::nullopt, std::nullopt}},
                 3},
        StateRow{"SecondExit",
                 {Ev::EnterB, Ev::ExitB, Ev::ExitA},
                 std::nullopt,
                 {{kTextB, std::nullopt}, {std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}},
                 2}),
    viewtest::RowName{});
// clang-format on

TEST_F(Hover, WithoutDelegateTheBarIsStillSet) {
    // With no delegate, the bar is still set and cleared and both redraws still happen. The
    // recording delegate, now detached, must see no calls.
    view.setAppDelegate(nullptr);
    const auto a = viewtest::packet_area(view, kA);
    view.mouseEntered(viewtest::event_for(a));
    EXPECT_EQ(view::highlight_path, kBarA);
    view.mouseExited(viewtest::event_for(a));
    EXPECT_EQ(view::highlight_path, std::nullopt);
    EXPECT_EQ(host.redraws, 2);
    EXPECT_TRUE(delegate->calls.empty());
}

// The bar uses the area's own record, not the drawn packet's bounds.
TEST_F(Hover, BarFromADrawnAreaLiesOnTheBaseLine) {
    platform::RecordingContext gc;
    const viewtest::Band band({{5000, 30, 9000, 12000, 0xFF112233, 77}});
    // The window span of 2000 is below 20000, so the packet is tracked. With offset 15000 the
    // bar's y becomes 15000 + 1800 = 16800 and its height 400, not the packet's own 9000 to 12000
    // rows.
    band.draw(view, gc, {4000, 0, 2000, 0}, 15000);
    ASSERT_EQ(view::tracking_areas.size(), 1u);
    view.mouseEntered(viewtest::event_for(view::tracking_areas[0]));
    EXPECT_EQ(view::highlight_path, (Rect{5000, 16800, 30, 400}));
    EXPECT_EQ(pktIDCalls().at(0).description, "Pkt ID: 77\n");
}

}  // namespace
