// Redraw and hover on a 3 x 10 M packet log loaded into the store.
//
// redraw: one drawRect of a 1600 x 900 viewport through the QPainter path
// (a QPainterContext on a QImage, set up exactly as the scroll view paints
// its viewport), at six spans, with the window at the start, the middle and
// the end of the log. The same windows through a context that paints
// nothing give the scan's own share.
// hover: one pointer move over the viewport of a shown scroll view after a
// redraw at span 19999 (the largest set of tracking areas a redraw makes),
// over the densest part of the log.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/log_files.h"
#include "bench/null_context.h"
#include "bench/process_util.h"
#include "log/pkt_log.h"
#include "platform/qpainter_context.h"
#include "platform/scroll_view.h"
#include "view/log_timeline_view.h"

namespace {

constexpr int kViewportWidth = 1600;
constexpr int kViewportHeight = 900;
constexpr std::uint32_t kPktsPerNode = 10'000'000;

// Counts the packet descriptions the view hands out (one per entry).
struct CountingDelegate : view::LogTimelineDelegate {
    long entries = 0;
    void setNodeLabels(const std::vector<std::string>&) override {}
    void viewDidRedraw(const platform::Rect&) override {}
    void update_pktID(const std::optional<std::string>& d) override {
        if (d) ++entries;
    }
};

struct Timeline {
    const bench::LogFile* log = nullptr;
    std::unique_ptr<platform::ScrollView> scroll;
    view::LogTimelineView* view = nullptr;  // owned by scroll
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    QImage image{kViewportWidth, kViewportHeight, QImage::Format_ARGB32_Premultiplied};
};

std::unique_ptr<Timeline> g_timeline;  // released before the QApplication goes

// The window laid out as the application does it, its viewport 1600 x 900,
// with the 3 x 10 M log loaded through init_data.
Timeline& timeline() {
    if (g_timeline) return *g_timeline;
    auto t = std::make_unique<Timeline>();
    t->log = &bench::generated_log(3, kPktsPerNode);
    t->scroll = std::make_unique<platform::ScrollView>();
    t->view = new view::LogTimelineView(platform::Rect{0, 0, kViewportWidth, kViewportHeight});
    t->scroll->setDocumentView(t->view);
    t->view->setLogTimelineScrollView(t->scroll.get());
    t->view->setLogTimelineClipView(t->scroll->contentView());
    t->view->setAppDelegate(t->delegate);
    t->scroll->resize(kViewportWidth, kViewportHeight);
    t->scroll->show();
    QCoreApplication::processEvents();
    // Grow the widget by what the scroll bars take, so the viewport is exact.
    const QSize vp = t->scroll->viewport()->size();
    t->scroll->resize(2 * kViewportWidth - vp.width(), 2 * kViewportHeight - vp.height());
    QCoreApplication::processEvents();
    if (t->scroll->viewport()->size() != QSize(kViewportWidth, kViewportHeight))
        throw std::runtime_error("viewport is not 1600 x 900");
    int result;
    {
        bench::QuietStdout quiet;
        result = t->view->init_data(t->log->path);
    }
    if (result != 0) throw std::runtime_error("init_data failed on " + t->log->path);
    QCoreApplication::processEvents();  // the first paint
    g_timeline = std::move(t);
    return *g_timeline;
}

enum class At { start, middle, end };
const char* at_name(At a) { return a == At::start ? "start" : a == At::middle ? "middle" : "end"; }

// Sets the time window: `span` wide, at the log's start, middle or end; the
// height stays what the magnification gave.
void set_window(Timeline& t, double span, At at) {
    platform::ClipView* cv = t.scroll->contentView();
    const double t_min = static_cast<double>(t.log->t_min), t_max = static_cast<double>(t.log->t_max);
    const double left = at == At::start ? t_min : at == At::middle ? (t_min + t_max - span) / 2 : t_max - span;
    const platform::Rect b = cv->bounds();
    cv->setBounds({left, b.y, span, b.height});
}

// The dirty rectangle that the scroll view's painting hands the view.
template <class Paint>
void with_viewport_dirty(Timeline& t, Paint paint) {
    const platform::ViewTransform tr = t.scroll->contentView()->transform();
    const platform::Rect b = tr.bounds;
    const platform::Size ds = t.view->frameSize();
    const double x0 = std::max(b.minX(), 0.0), x1 = std::min(b.maxX(), ds.width);
    const double y0 = std::max(b.minY(), 0.0), y1 = std::min(b.maxY(), ds.height);
    paint(tr, platform::Rect{x0, y0, std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0)});
}

// What ScrollView::paintViewport does, into the image instead of the
// viewport's backing store.
void redraw_into_image(Timeline& t) {
    QPainter painter(&t.image);
    platform::paintDocument(painter, *t.view, t.scroll->contentView()->transform(), t.image.rect(),
                            t.scroll->palette().color(QPalette::Window));
}

bench::NullContext redraw_counting(Timeline& t) {
    bench::NullContext gc;
    with_viewport_dirty(t, [&](const platform::ViewTransform& tr, const platform::Rect& dirty) {
        gc.scaleY = tr.scaleY();
        t.view->drawRect(gc, dirty);
    });
    return gc;
}

void window_counters(benchmark::State& state, Timeline& t) {
    const bench::NullContext counted = redraw_counting(t);
    const platform::Rect b = t.scroll->contentView()->bounds();
    state.counters["left"] = b.x;
    state.counters["span"] = b.width;
    state.counters["rects"] = static_cast<double>(counted.paths);
    state.counters["tall_rects"] = static_cast<double>(counted.tallPaths);
    state.counters["areas"] = static_cast<double>(t.view->trackingAreas().size());
}

// Seconds per redraw of the current window, over `n` redraws.
double seconds_per_redraw(Timeline& t, int n) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) redraw_into_image(t);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

// This window's redraw time over the start window's at the same span, both
// timed here in turns of about 5 ms each: the median of 15 rounds.
double ratio_to_start(Timeline& t, double span, At at) {
    if (at == At::start) return 1;
    set_window(t, span, At::start);
    const double once = std::max(seconds_per_redraw(t, 3), 1e-6);
    const int n = std::clamp(static_cast<int>(0.005 / once), 1, 1000);
    std::vector<double> ratios;
    for (int round = 0; round < 15; ++round) {
        set_window(t, span, at);
        const double here = seconds_per_redraw(t, n);
        set_window(t, span, At::start);
        ratios.push_back(here / seconds_per_redraw(t, n));
    }
    set_window(t, span, at);
    std::nth_element(ratios.begin(), ratios.begin() + 7, ratios.end());
    return ratios[7];
}

void BM_Redraw(benchmark::State& state, double span, At at) {
    Timeline& t = timeline();
    set_window(t, span, at);
    window_counters(state, t);
    for (auto _ : state) redraw_into_image(t);
    state.counters["x_start"] = ratio_to_start(t, span, at);
}

void BM_RedrawScanOnly(benchmark::State& state, double span, At at) {
    Timeline& t = timeline();
    set_window(t, span, at);
    window_counters(state, t);
    for (auto _ : state) benchmark::DoNotOptimize(redraw_counting(t).paths);
}

// The left edge of the span-wide window whose drawing range (a tenth of the
// span before it, a fifth after) holds the most packets over all nodes,
// and the node with the most of them there.
struct DensestWindow {
    double left = 0;
    int node = 0;
    long pkts = 0;
};

DensestWindow densest_window(double span) {
    const auto& slots = pktlog::pkt_log.slots;
    const int n = pktlog::pkt_log.n_nodes_view;
    const double range = 1.3 * span;
    // Candidate range starts are the packet starts of every node, taken in
    // increasing order; each node keeps [lo, hi) of the starts in range.
    std::uint32_t next[pktlog::MAX_NODES] = {}, lo[pktlog::MAX_NODES] = {}, hi[pktlog::MAX_NODES] = {};
    DensestWindow best;
    for (;;) {
        int k_min = -1;
        for (int k = 0; k < n; ++k)
            if (next[k] < slots[k].n_pkts &&
                (k_min < 0 || slots[k].pkt_t[next[k]] < slots[k_min].pkt_t[next[k_min]]))
                k_min = k;
        if (k_min < 0) break;
        const double start = static_cast<double>(slots[k_min].pkt_t[next[k_min]++]);
        long total = 0, most = -1;
        int most_node = 0;
        for (int k = 0; k < n; ++k) {
            const auto& t = slots[k].pkt_t;
            while (lo[k] < slots[k].n_pkts && static_cast<double>(t[lo[k]]) < start) ++lo[k];
            if (hi[k] < lo[k]) hi[k] = lo[k];
            while (hi[k] < slots[k].n_pkts && static_cast<double>(t[hi[k]]) <= start + range) ++hi[k];
            const long c = static_cast<long>(hi[k] - lo[k]);
            total += c;
            if (c > most) most = c, most_node = k;
        }
        if (total > best.pkts) best = {start + 0.1 * span, most_node, total};
    }
    return best;
}

// Sets up the hover: the window at span 19999 over the densest part of the
// log, one redraw (which registers the areas), and the pixel row through
// the packets of the node with the most of them there.
double hover_setup(benchmark::State& state, Timeline& t) {
    constexpr double span = 19999;
    static const DensestWindow dense = densest_window(span);
    platform::ClipView* cv = t.scroll->contentView();
    const platform::Rect b = cv->bounds();
    cv->setBounds({dense.left, b.y, span, b.height});
    QCoreApplication::processEvents();
    redraw_into_image(t);
    state.counters["areas"] = static_cast<double>(t.view->trackingAreas().size());
    state.counters["left"] = cv->bounds().x;
    const platform::ViewTransform tr = cv->transform();
    // Packets run from off_y + 2000..3000 up to at least 800 above that.
    return tr.toPixel({0, view::node_off_y[dense.node] + 3500.0}).y;
}

void send_move(Timeline& t, double x, double y) {
    const QPointF local(x, y);
    QMouseEvent move(QEvent::MouseMove, local, t.scroll->viewport()->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(t.scroll->viewport(), &move);
}

// One move: the hit test over every area and the entered / exited handlers
// (whose redraw request stays pending).
void BM_HoverMove(benchmark::State& state) {
    Timeline& t = timeline();
    const double y = hover_setup(state, t);
    const long entries0 = t.delegate->entries;
    int x = 0;
    for (auto _ : state) {
        send_move(t, x + 0.5, y);
        x = (x + 1) % kViewportWidth;
    }
    state.counters["entries/move"] =
        static_cast<double>(t.delegate->entries - entries0) / static_cast<double>(state.iterations());
    QCoreApplication::processEvents();
}

// One move and the event loop's turn after it, which repaints the viewport
// whenever the move entered or left a packet.
void BM_HoverMoveAndRepaint(benchmark::State& state) {
    Timeline& t = timeline();
    const double y = hover_setup(state, t);
    int x = 0;
    for (auto _ : state) {
        send_move(t, x + 0.5, y);
        QCoreApplication::processEvents();
        x = (x + 1) % kViewportWidth;
    }
}

// The raster engine's own cost per packet-like fill: a 4-pixel-wide
// rectangle in a colour whose alpha is 255/256 (never opaque, as every
// packet colour), `rows` tall, blended over the image. Qt 6 hands a blend
// of 96 or more rows to its thread pool in pieces, so the cost per fill
// jumps there.
void BM_PainterBlendFill(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    QImage image(kViewportWidth, kViewportHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const QColor colour = QColor::fromRgbF(0x1F / 256.0f, 0x77 / 256.0f, 0xB4 / 256.0f, 255 / 256.0f);
    QPainter painter(&image);
    int x = 0;
    for (auto _ : state) {
        painter.fillRect(QRect(x, 0, 4, rows), colour);
        x = (x + 4) % kViewportWidth;
    }
}

void register_benchmarks() {
    benchmark::RegisterBenchmark("BM_PainterBlendFill", &BM_PainterBlendFill)
        ->ArgName("rows")->Arg(10)->Arg(95)->Arg(96)->Arg(200)->Arg(900)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    const double spans[] = {10'000, 1'000'000, 5'000'000, 50'000'000, 500'000'000, 10'000'000'000};
    for (auto fn : {&BM_Redraw, &BM_RedrawScanOnly}) {
        const char* base = fn == &BM_Redraw ? "BM_Redraw" : "BM_RedrawScanOnly";
        for (double span : spans) {
            for (At at : {At::start, At::middle, At::end}) {
                char name[96];
                std::snprintf(name, sizeof name, "%s/span:%.0f/%s", base, span, at_name(at));
                benchmark::RegisterBenchmark(name, fn, span, at)->Unit(benchmark::kMillisecond)->UseRealTime();
            }
        }
    }
    benchmark::RegisterBenchmark("BM_HoverMove/span:19999", &BM_HoverMove)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_HoverMoveAndRepaint/span:19999", &BM_HoverMoveAndRepaint)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_timeline.reset();
    return 0;
}
