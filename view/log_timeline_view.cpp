#include "view/log_timeline_view.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "log/loader.h"
#include "log/pkt_log.h"

namespace view {

std::deque<platform::TrackingAreaPtr> tracking_areas;
std::optional<platform::Rect> highlight_path;
std::uint64_t t_min = 0;
std::uint64_t t_max = 0;

namespace {

constexpr double kHighlightMaxSpan = 20000.0;  // wider spans drop the hover bar
constexpr double kTrackingMaxSpan = 20000.0;   // narrower spans track packets
constexpr double kDocHeight = 45500.0;
constexpr double kStartMagnification = 0.01;
constexpr std::uint32_t kTrackingOptions =
    platform::TrackingArea::MouseEnteredAndExited | platform::TrackingArea::ActiveAlways;

// The thinning step: every test is strictly greater.
std::uint32_t step_for_span(double span) {
    if (span > 500000000) return 100000;
    if (span > 50000000) return 1000;
    if (span > 5000000) return 100;
    if (span > 1000000) return 10;
    return 1;
}

// Colour word 0xAARRGGBB; each byte over 256, so 255 gives 255/256.
platform::Color color_of(std::uint32_t c) {
    constexpr double unit = 1 / 256.0;
    return {((c >> 16) & 0xFF) * unit, ((c >> 8) & 0xFF) * unit, (c & 0xFF) * unit,
            ((c >> 24) & 0xFF) * unit};
}

// The first index that the scan must examine from: every examined index
// before it fails the left test, so starting there draws and tracks the
// same packets. Needs pkt_t non-decreasing. The result is a multiple of
// `step` (examined indices count from 0) and may reach past n_pkts, when no
// examined packet can pass.
std::uint64_t first_examined(double left_cut, std::uint32_t n_pkts, const std::uint64_t* pkt_t,
                             std::uint32_t step) {
    // The left test's sum t + w is at most t + 65535, saturated at 2^64 - 1
    // (where the scan's sum wraps, it is smaller still). Rounding to double
    // keeps order, so left_cut > double(that bound) fails the test for every
    // width, and the bound never falls as k grows.
    constexpr std::uint64_t kMaxW = std::numeric_limits<std::uint16_t>::max();
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    const auto left_of_cut = [&](std::uint64_t t) {
        const std::uint64_t end = t > kTop - kMaxW ? kTop : t + kMaxW;
        return left_cut > static_cast<double>(end);
    };
    const std::uint64_t* first = std::partition_point(pkt_t, pkt_t + n_pkts, left_of_cut);
    const auto k = static_cast<std::uint64_t>(first - pkt_t);
    return (k + step - 1) / step * step;
}

// A band's lines, single precision above its offset (exact below 2^24).
float grid_line_y(float off_f, int i) { return static_cast<float>(i * 500) + (7000.0f + off_f); }
float base_line_y(float off_f) { return off_f + 2000.0f; }
constexpr int kGridLines = 7;

std::string pkt_description(std::uint64_t id) {
    char buf[64];
    if (id < 4096) {
        std::snprintf(buf, sizeof buf, "Pkt ID: %llu\n", static_cast<unsigned long long>(id));
    } else {
        std::snprintf(buf, sizeof buf, "Pkt ID: %llu (MAC seq: %d)\n",
                      static_cast<unsigned long long>(id), static_cast<int>(id & 0xFFF));
    }
    return buf;
}

}  // namespace

BandExtent band_extent(int slot) {
    const float off_f = static_cast<float>(static_cast<std::uint32_t>(node_off_y[slot]));
    return {base_line_y(off_f), grid_line_y(off_f, kGridLines)};
}

LogTimelineView::LogTimelineView(platform::Rect frame) : platform::View(frame) {
    pktlog::pkt_log.node_names = {};
    pktlog::pkt_log.node_names.reserve(pktlog::MAX_NODES);
    tracking_areas = {};
    highlight_path.reset();
}

LogTimelineView::~LogTimelineView() = default;

int LogTimelineView::init_data(const std::string& path) {
    const int rc = pktlog::load_data(path.c_str());
    if (rc != 0) return rc;

    if (auto d = appDelegate_) d->setNodeLabels(pktlog::pkt_log.node_names);

    // The range comes from each node's first and last time (times are
    // non-decreasing within a node). Nodes without packets have neither.
    const int n_nodes = std::min(pktlog::pkt_log.n_nodes, pktlog::MAX_NODES);
    bool have_range = false;
    for (int i = 0; i < n_nodes; ++i) {
        const pktlog::node_pkts& s = pktlog::pkt_log.slots[i];
        if (s.n_pkts == 0) continue;
        const std::uint64_t first = s.pkt_t[0];
        const std::uint64_t last = s.pkt_t[s.n_pkts - 1];
        if (!have_range) {
            t_min = first;
            t_max = last;
            have_range = true;
        } else {
            t_min = std::min(t_min, first);
            t_max = std::max(t_max, last);
        }
    }

    if (!have_range) {
        std::printf("No packets loaded: nothing to size the timeline to\n");
        std::fflush(stdout);
        setNeedsDisplay(true);  // the empty bands still show
        return 0;
    }

    std::printf("Setting doc width to %llu (min: %llu, max: %llu)\n",
                static_cast<unsigned long long>(t_max - t_min),
                static_cast<unsigned long long>(t_min), static_cast<unsigned long long>(t_max));
    std::fflush(stdout);

    if (platform::ScrollView* sv = scrollView_.data()) {
        // The document's x axis is the packet time: it reaches from 0 to t_max.
        if (platform::View* doc = sv->documentView())
            doc->setFrameSize({static_cast<double>(t_max), kDocHeight});
        sv->setMagnification(kStartMagnification);
    }
    setNeedsDisplay(true);
    return 0;
}

void LogTimelineView::drawRect(platform::GraphicsContext& gc, const platform::Rect& dirty) {
    gc.saveGraphicsState();
    removeTrackingAreas();

    gc.setFillColor(platform::Color::white());
    gc.fillRect(dirty);

    // The offset table has MAX_NODES slots: a larger published count draws
    // those only.
    const int n = std::min(pktlog::pkt_log.n_nodes_view, pktlog::MAX_NODES);
    for (int i = 0; i < n; ++i) {
        const platform::ClipView* cv = clipView_.data();
        const platform::Rect window = cv ? cv->bounds() : platform::Rect{};
        const pktlog::node_pkts& s = pktlog::pkt_log.slots[i];
        draw_pkts(gc, window, static_cast<std::uint32_t>(node_off_y[i]), s.n_pkts, s.pkt_t.data(),
                  s.pkt_w.data(), s.pkt_y0.data(), s.pkt_y1.data(), s.pkt_c.data(), s.pkt_id.data(),
                  s.pkt_t_sorted);
    }

    if (const platform::ClipView* cv = clipView_.data();
        cv && cv->bounds().width > kHighlightMaxSpan)
        highlight_path.reset();
    if (highlight_path) {
        gc.setColor(platform::Color::black());
        gc.setDefaultLineWidth(0.0);
        gc.fillRectPath(*highlight_path);
    }

    gc.restoreGraphicsState();
    if (auto d = appDelegate_) d->viewDidRedraw(dirty);
}

void LogTimelineView::draw_pkts(platform::GraphicsContext& gc, const platform::Rect& window,
                                std::uint32_t off_y, std::uint32_t n_pkts,
                                const std::uint64_t* pkt_t, const std::uint16_t* pkt_w,
                                const std::uint16_t* pkt_y0, const std::uint16_t* pkt_y1,
                                const std::uint32_t* pkt_c, const std::uint64_t* pkt_id,
                                bool pkt_t_sorted) {
    const double left = window.x;
    const double span = window.width;
    const double right = left + span;
    // Vertical positions are single precision, exact below 2^24.
    const float off_f = static_cast<float>(off_y);

    for (int i = 1; i <= kGridLines; ++i) {
        const float y = grid_line_y(off_f, i);
        gc.setColor(platform::Color::black());
        gc.setDefaultLineWidth(20);
        gc.strokeLine({left, y}, {right, y});
    }

    const std::uint32_t step = step_for_span(span);
    const float base_y = base_line_y(off_f);

    if (n_pkts > 0) {
        const double left_cut = left - 0.1 * span;
        const double right_cut = left + 1.2 * span;
        const float bar_y = base_y - 200.0f;
        const bool track = span < kTrackingMaxSpan;

        std::uint32_t k0 = 0;
        if (pkt_t_sorted) {
            const std::uint64_t k = first_examined(left_cut, n_pkts, pkt_t, step);
            // No examined packet can pass the left test: nothing is drawn.
            k0 = k < n_pkts ? static_cast<std::uint32_t>(k) : n_pkts;
        }

        for (std::uint32_t k = k0; k < n_pkts;) {
            const std::uint64_t t = pkt_t[k];
            // The left test uses the stored width, not the drawn one.
            if (!(left_cut > static_cast<double>(t + pkt_w[k]))) {
                // Times are non-decreasing: the first start past the right
                // cut ends the scan.
                if (static_cast<double>(t) > right_cut) break;

                // pkt_w x step reaches 6.5e9 at step 100000: kept in 64 bits.
                const std::int64_t drawn_w = std::int64_t{pkt_w[k]} * step;
                const platform::Rect rect{
                    static_cast<double>(t),
                    static_cast<float>(static_cast<std::uint32_t>(off_y + pkt_y0[k])),
                    static_cast<double>(drawn_w),
                    static_cast<float>(std::int32_t{pkt_y1[k]} - std::int32_t{pkt_y0[k]})};

                gc.setDefaultLineWidth(0);
                gc.setColor(color_of(pkt_c[k]));
                gc.fillRectPath(rect);

                if (track) {
                    const auto r_w = static_cast<std::int32_t>(
                        std::min<std::int64_t>(drawn_w, std::numeric_limits<std::int32_t>::max()));
                    tracking_areas.push_front(std::make_shared<platform::TrackingArea>(
                        rect, kTrackingOptions, this, PktAreaInfo{pkt_id[k], t, bar_y, r_w, 400}));
                    addTrackingArea(tracking_areas.front());
                }
            }
            // k + step may pass 2^32 near the end of a huge node.
            if (n_pkts - k <= step) break;
            k += step;
        }
    }

    gc.setColor(platform::Color::black());
    gc.setDefaultLineWidth(50);
    gc.strokeLine({left, base_y}, {right, base_y});
}

void LogTimelineView::removeTrackingAreas() {
    // Newest first: the view's own list holds them oldest first, so each
    // removal finds its area at the back.
    for (const platform::TrackingAreaPtr& area : tracking_areas) removeTrackingArea(area);
    tracking_areas.clear();
}

void LogTimelineView::mouseEntered(const platform::TrackingEvent& e) {
    const auto* info = std::any_cast<PktAreaInfo>(&e.userData());
    if (!info) return;  // not a packet area

    if (auto d = appDelegate_) d->update_pktID(pkt_description(info->pkt_id));

    // The bar starts at the packet's exact start so that it lines up with
    // the packet at every time.
    highlight_path = platform::Rect{static_cast<double>(info->r_x), info->r_y,
                                    static_cast<double>(info->r_w), static_cast<double>(info->r_h)};
    setNeedsDisplay(true);
}

void LogTimelineView::mouseExited(const platform::TrackingEvent&) {
    if (highlight_path) {
        highlight_path.reset();
        setNeedsDisplay(true);
    }
    if (auto d = appDelegate_) d->update_pktID(std::nullopt);
}

}  // namespace view
