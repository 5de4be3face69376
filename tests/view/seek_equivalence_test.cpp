// A node whose times are in order is drawn from the first examined packet
// that can pass the left test instead of from index 0. What it draws and
// tracks must be exactly what the plain scan of the same data draws and
// tracks: these tests run both and compare.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scroll_view.h"
#include "tests/view/view_test_support.h"

namespace {

using platform::DrawOp;
using platform::Rect;
using viewtest::Band;
using viewtest::Pkt;

constexpr std::uint64_t k2to53 = std::uint64_t{1} << 53;
constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint16_t kMaxW = std::numeric_limits<std::uint16_t>::max();

struct AreaRecord {
    Rect rect;
    std::uint32_t options = 0;
    const platform::View* owner = nullptr;
    view::PktAreaInfo info;
    friend bool operator==(const AreaRecord&, const AreaRecord&) = default;
};

// What one band or one redraw leaves behind: the recorded drawing, the
// view's list of areas (newest first) and the areas the view registered.
struct Output {
    std::vector<DrawOp> ops;
    std::vector<AreaRecord> areas;
    std::vector<AreaRecord> registered;
    friend bool operator==(const Output&, const Output&) = default;
};

AreaRecord record_of(const platform::TrackingAreaPtr& a) {
    return {a->rect, a->options, a->owner, viewtest::info_of(a)};
}

Output output_of(const platform::RecordingContext& gc, const platform::View& v) {
    Output o{gc.ops, {}, {}};
    for (const auto& a : view::tracking_areas) o.areas.push_back(record_of(a));
    for (const auto& a : v.trackingAreas()) o.registered.push_back(record_of(a));
    return o;
}

Output draw_band(view::LogTimelineView& v, const Band& band, const Rect& window, bool sorted) {
    v.removeTrackingAreas();
    platform::RecordingContext gc;
    band.draw(v, gc, window, 200, sorted);
    return output_of(gc, v);
}

// Why two outputs differ, in a line.
std::string difference(const Output& plain, const Output& seek) {
    std::ostringstream s;
    s << "plain scan: " << plain.ops.size() << " ops, " << plain.areas.size()
      << " areas; seek: " << seek.ops.size() << " ops, " << seek.areas.size() << " areas";
    return s.str();
}

// Packets in time order from `t0`: gaps drawn from `gap` (0 gives equal
// times), widths mostly drawn from `width`, with 0 and 65535 mixed in.
// Times saturate at 2^64 - 1 and stay in order.
std::vector<Pkt> sorted_pkts(std::mt19937_64& rng, std::uint32_t n, std::uint64_t t0,
                             std::uint64_t gap, std::uint16_t width) {
    std::vector<Pkt> p;
    p.reserve(n);
    std::uint64_t t = t0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t r = rng();
        if (i > 0 && r % 4 != 0) {  // a quarter share the time before
            const std::uint64_t g = gap == 0 ? 0 : rng() % (gap + 1);
            t = t > kTop - g ? kTop : t + g;
        }
        std::uint16_t w = static_cast<std::uint16_t>(rng() % (std::uint64_t{width} + 1));
        if (r % 37 == 0) w = 0;
        if (r % 41 == 1) w = kMaxW;
        const auto y0 = static_cast<std::uint16_t>(rng() % 3000);
        const auto y1 = static_cast<std::uint16_t>(rng() % 12000);
        p.push_back({t, w, y0, y1, static_cast<std::uint32_t>(rng()), i});
    }
    return p;
}

struct DataRow {
    const char* name;
    std::vector<Pkt> (*make)();
};
void PrintTo(const DataRow& row, std::ostream* os) { *os << row.name; }

std::vector<Pkt> dense() {
    std::mt19937_64 rng(1);
    return sorted_pkts(rng, 120000, 1'000'000, 3000, 5000);
}
std::vector<Pkt> all_equal() {
    std::mt19937_64 rng(2);
    return sorted_pkts(rng, 1000, 5000, 0, kMaxW);
}
// Crosses 2^53, where times and sums start to round to even doubles. Small
// enough that the sanitizer build compares every window in a few seconds.
std::vector<Pkt> across_2to53() {
    std::mt19937_64 rng(3);
    return sorted_pkts(rng, 3000, k2to53 - 1500, 3, 7);
}
// Ends at 2^64 - 1: the scan's sum t + w wraps there.
std::vector<Pkt> up_to_2to64() {
    std::mt19937_64 rng(4);
    std::vector<Pkt> p = sorted_pkts(rng, 3000, kTop - 20'000, 12, kMaxW);
    p.back().t = kTop;
    return p;
}
// Times far apart, every few powers of two, in pairs.
std::vector<Pkt> sparse() {
    std::vector<Pkt> p;
    for (int e = 0; e < 64; e += 3)
        for (std::uint16_t w : {std::uint16_t{0}, kMaxW})
            p.push_back({std::uint64_t{1} << e, w, 10, 20, 0xFF000000u, p.size()});
    p.push_back({kTop, 1, 10, 20, 0xFF000000u, p.size()});
    return p;
}
std::vector<Pkt> single() { return {{123456789, 100, 10, 20, 0xFF102030u, 9}}; }

const double kSpans[] = {0,         1,   19999.5,   20000, 1e6,       1e6 + 0.5, 5e6,
                         5e6 + 0.5, 5e7, 5e7 + 0.5, 5e8,   5e8 + 0.5, 1e10,      1e19};

// Windows of one span over the data: before it, at its first packet, with
// the left cut on or just past chosen packets' ends (at and around the
// multiples of every step), half a span before them, at the last packet and
// after the data.
std::vector<double> lefts_for(const std::vector<Pkt>& p, double span) {
    const double margin = 0.1 * span;
    const auto end_of = [&](std::size_t i) { return static_cast<double>(p[i].t + p[i].w); };
    std::vector<double> lefts = {
        static_cast<double>(p.front().t) - 10 * span - 1e6,
        static_cast<double>(p.front().t) - margin - 65536,
        static_cast<double>(p.front().t),
        static_cast<double>(p.back().t),
        static_cast<double>(p.back().t) + 65535 + margin,
        static_cast<double>(p.back().t) + 2 * span + 1e6,
    };
    const std::size_t n = p.size();
    std::vector<std::size_t> picks = {n / 3, std::min(n / 2 + 7, n - 1), n - 1};
    for (std::size_t m :
         {std::size_t{10}, std::size_t{100}, std::size_t{1000}, std::size_t{100000}})
        for (std::size_t i : {m - 1, m, m + 1})
            if (i < n) picks.push_back(i);
    for (std::size_t i : picks) {
        lefts.push_back(end_of(i) + margin);
        lefts.push_back(end_of(i) + margin + 1);
        lefts.push_back(static_cast<double>(p[i].t) + 65535 + margin);
        lefts.push_back(static_cast<double>(p[i].t) - span / 2);
    }
    return lefts;
}

class SeekTable : public ::testing::TestWithParam<DataRow> {
protected:
    void SetUp() override { pktlog::reset_pkt_log(); }
};

TEST_P(SeekTable, SameDrawingAndAreasAsThePlainScan) {
    const std::vector<Pkt> pkts = GetParam().make();
    ASSERT_TRUE(std::is_sorted(pkts.begin(), pkts.end(),
                               [](const Pkt& a, const Pkt& b) { return a.t < b.t; }));
    const Band band(pkts);
    view::LogTimelineView v;
    int windows = 0, drawn = 0, failures = 0;
    std::vector<std::pair<double, double>> cases = {{0, 0}, {-1e300, 1e3}, {1e300, 1e3}};
    for (double span : kSpans)
        for (double left : lefts_for(pkts, span)) cases.push_back({left, span});
    for (auto [left, span] : cases) {
        const Rect window{left, 0, span, 0};
        const Output plain = draw_band(v, band, window, false);
        const Output seek = draw_band(v, band, window, true);
        ++windows;
        if (plain.ops.size() > 8) ++drawn;
        if (plain != seek) {
            ADD_FAILURE() << "window left " << std::hexfloat << left << " span " << span << ": "
                          << difference(plain, seek);
            if (++failures == 5) return;
        }
    }
    // The windows are worth comparing: packets are drawn in many of them.
    EXPECT_GT(drawn, windows / 4) << drawn << " of " << windows;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Data, SeekTable,
                         ::testing::Values(DataRow{"Dense", dense},
                                           DataRow{"AllEqual", all_equal},
                                           DataRow{"Across2To53", across_2to53},
                                           DataRow{"UpTo2To64", up_to_2to64},
                                           DataRow{"Sparse", sparse},
                                           DataRow{"Single", single}),
                         viewtest::RowName{});
// clang-format on

// The rows above reach the edges they are named after.
TEST(SeekData, RowsReachTheirEdges) {
    const std::vector<Pkt> across = across_2to53();
    EXPECT_LT(across.front().t + 1000, k2to53);
    EXPECT_GT(across.back().t, k2to53 + 1000);
    const std::vector<Pkt> top = up_to_2to64();
    EXPECT_EQ(top.back().t, kTop);
    // Sums t + w wrap for many packets before the last.
    const auto wraps = std::count_if(top.begin(), top.end() - 1,
                                     [](const Pkt& p) { return p.t + p.w < p.t; });
    EXPECT_GT(wraps, 10);
}

// Random sorted logs and windows, from a fixed seed.
TEST(SeekRandom, SameDrawingAndAreasAsThePlainScan) {
    pktlog::reset_pkt_log();
    std::mt19937_64 rng(20240611);
    view::LogTimelineView v;
    const std::uint64_t bases[] = {0, 1u << 31, k2to53 - 5000, kTop - 100000};
    int failures = 0;
    for (int log = 0; log < 200 && failures < 5; ++log) {
        const auto n = static_cast<std::uint32_t>(1 + rng() % 3000);
        const std::uint64_t base = rng() % 2 ? bases[rng() % 4] : rng() >> (rng() % 64);
        const std::uint64_t gap = std::uint64_t{1} << (rng() % 24);
        const auto width = static_cast<std::uint16_t>(rng() % 2 ? kMaxW : rng() % 2000);
        const std::vector<Pkt> pkts = sorted_pkts(rng, n, base, gap, width);
        const Band band(pkts);
        for (int w = 0; w < 30; ++w) {
            double span = kSpans[rng() % std::size(kSpans)];
            if (rng() % 3 == 0) span = std::ldexp(static_cast<double>(rng() % 1000), rng() % 40);
            const Pkt& at = pkts[rng() % n];
            const double offset = (static_cast<double>(rng() % 4001) / 1000 - 2) * (span + 70000);
            const double left = static_cast<double>(at.t) + offset;
            const Output plain = draw_band(v, band, {left, 0, span, 0}, false);
            const Output seek = draw_band(v, band, {left, 0, span, 0}, true);
            if (plain != seek) {
                ADD_FAILURE() << "log " << log << " (n " << n << ", base " << base << ") left "
                              << std::hexfloat << left << " span " << span << ": "
                              << difference(plain, seek);
                if (++failures == 5) break;
            }
        }
    }
}

// Through drawRect: slots whose times are in order seek, others scan; both
// give the plain scan's redraw.
class SeekRedraw : public ::testing::Test {
protected:
    void SetUp() override {
        pktlog::reset_pkt_log();
        view = new view::LogTimelineView();
        scroll.setDocumentView(view);
        view->setFrameSize({1e15, 45500});
        view->setLogTimelineClipView(scroll.contentView());
    }
    Output redraw(double left, double span) {
        scroll.contentView()->setBounds({left, 0, span, 45500});
        platform::RecordingContext gc;
        view->drawRect(gc, {0, 0, 100, 100});
        return output_of(gc, *view);
    }
    platform::ScrollView scroll;
    view::LogTimelineView* view = nullptr;  // owned by the scroll view
};

TEST_F(SeekRedraw, SortedAndUnsortedSlotsDrawAsThePlainScan) {
    std::mt19937_64 rng(7);
    const std::vector<Pkt> in_order = sorted_pkts(rng, 50000, 1'000'000, 2000, 3000);
    std::vector<Pkt> shuffled = in_order;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    viewtest::fill_slot(0, in_order);
    viewtest::fill_slot(1, shuffled);
    viewtest::fill_slot(2, sorted_pkts(rng, 20000, 30'000'000, 500, kMaxW));
    pktlog::pkt_log.n_nodes = pktlog::pkt_log.n_nodes_view = 3;
    const bool flags[] = {true, false, true};

    int compared = 0, drawn = 0;
    for (double span : kSpans) {
        if (span > 1e14) continue;  // the clip view keeps the window in the document
        for (double left : {0.0, 1e6, 1.5e7, 3e7 + 123.5, 3.5e7, 6e7, 1e9}) {
            for (int s = 0; s < 3; ++s) pktlog::pkt_log.slots[s].pkt_t_sorted = false;
            const Output plain = redraw(left, span);
            for (int s = 0; s < 3; ++s) pktlog::pkt_log.slots[s].pkt_t_sorted = flags[s];
            const Output seek = redraw(left, span);
            EXPECT_EQ(plain, seek)
                << "left " << left << " span " << span << ": " << difference(plain, seek);
            ++compared;
            if (std::any_of(plain.ops.begin(), plain.ops.end(),
                            [](const DrawOp& op) { return op.kind == DrawOp::Kind::FillRectPath; }))
                ++drawn;
        }
    }
    // The windows are worth comparing: packets are drawn in many of them.
    EXPECT_GT(drawn, compared / 2) << drawn << " of " << compared;
}

// The seek is taken: widths before the window are never read. The first
// page of the widths cannot be read at all; the plain scan would fault.
TEST(SeekTaken, PacketsBeforeTheWindowAreNotExamined) {
    pktlog::reset_pkt_log();
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t per_page = page / sizeof(std::uint16_t);
    const std::size_t n = 3 * per_page;
    void* map = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* w = static_cast<std::uint16_t*>(map);

    std::vector<Pkt> pkts;
    for (std::size_t i = 0; i < n; ++i)
        pkts.push_back({i * 100000, static_cast<std::uint16_t>(i % 500), 10, 20, 0xFF000000u, i});
    Band band(pkts);
    std::copy(band.w.begin(), band.w.end(), w);
    ASSERT_EQ(mprotect(map, page, PROT_NONE), 0);

    // The left cut at packet 2 x per_page, the first one drawn: the seek
    // starts there.
    const double left = static_cast<double>(2 * per_page * 100000) + 100;
    view::LogTimelineView v;
    platform::RecordingContext gc;
    v.draw_pkts(gc, {left, 0, 1000, 0}, 200, band.n(), band.t.data(), w, band.y0.data(),
                band.y1.data(), band.c.data(), band.id.data(), true);
    const Output seek = output_of(gc, v);
    munmap(map, 3 * page);

    const Output plain = draw_band(v, band, {left, 0, 1000, 0}, false);
    EXPECT_EQ(plain, seek) << difference(plain, seek);
    EXPECT_EQ(viewtest::filled_paths(gc).size(), 1u);
}

}  // namespace
