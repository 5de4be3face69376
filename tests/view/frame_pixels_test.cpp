// A frame of a busy tiny log through paintDocument (fills cut into bands,
// the window colour left out under the document) must equal, pixel for
// pixel, the frame painted the plain way: the whole viewport in the window
// colour, then every drawing call as one QPainter fill.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "platform/qpainter_context.h"
#include "platform/scroll_view.h"
#include "tests/view/view_test_support.h"

namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using viewtest::Pkt;

// The plain painter: one QPainter fill per call, no bands.
class PlainPainterContext : public platform::GraphicsContext {
public:
    PlainPainterContext(QPainter& p, const platform::ViewTransform& t, const QRect& clip)
        : painter_(p), t_(t), clip_(clip) {
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setClipRect(clip_);
    }
    void saveGraphicsState() override { stack_.push_back(state_); }
    void restoreGraphicsState() override {
        if (stack_.empty()) return;
        state_ = stack_.back();
        stack_.pop_back();
    }
    void setFillColor(const Color& c) override { state_.fill = toQColor(c); }
    void setColor(const Color& c) override { state_.fill = state_.stroke = toQColor(c); }
    void setDefaultLineWidth(double w) override { state_.lineWidth = w; }
    double defaultLineWidth() const override { return state_.lineWidth; }
    void fillRect(const Rect& r) override {
        fill(platform::devicePixels(t_, r, clip_), state_.fill, QPainter::CompositionMode_Source);
    }
    void fillRectPath(const Rect& r) override {
        fill(platform::devicePixels(t_, r, clip_), state_.fill,
             QPainter::CompositionMode_SourceOver);
    }
    void strokeLine(Point from, Point to) override {
        const double half = state_.lineWidth / 2;
        if (from.y != to.y || from.x == to.x) {
            ADD_FAILURE() << "the timeline draws horizontal lines only";
            return;
        }
        const Rect band{std::min(from.x, to.x), from.y - half, std::abs(to.x - from.x),
                        state_.lineWidth};
        fill(platform::devicePixels(t_, band, clip_, false, true), state_.stroke,
             QPainter::CompositionMode_SourceOver);
    }

private:
    struct State {
        QColor fill = Qt::black, stroke = Qt::black;
        double lineWidth = 1.0;
    };
    static QColor toQColor(const Color& c) {
        auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
        return QColor::fromRgbF(unit(c.red), unit(c.green), unit(c.blue), unit(c.alpha));
    }
    void fill(const QRect& px, const QColor& c, QPainter::CompositionMode mode) {
        if (px.isEmpty()) return;
        painter_.setCompositionMode(mode);
        painter_.fillRect(px, c);
    }

    QPainter& painter_;
    platform::ViewTransform t_;
    QRect clip_;
    State state_;
    std::vector<State> stack_;
};

constexpr QSize kViewport{400, 900};
const QColor kWindow(0xEF, 0xEF, 0xEF);

// Neither colour of the frame: a pixel left unpainted keeps it.
QImage unpainted() {
    QImage image(kViewport, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFF, 0x00, 0xFF, 0x80));
    return image;
}

// Packets of every kind in each slot: tall (up to 200 rows at 50 units a
// row), thin, overlapping in one translucent colour, invisible, upside down.
std::vector<Pkt> busy_node(std::mt19937_64& rng, std::uint64_t t0) {
    const std::uint32_t colours[] = {0xFF1F77B4, 0xFF2CA02C, 0x80D62728, 0x00FF7F0E,
                                     0x109467BD, 0xFFFFFFFF, 0xFF000000};
    std::vector<Pkt> p;
    std::uint64_t t = t0;
    for (std::uint64_t i = 0; i < 600; ++i) {
        t += rng() % 6000;
        const auto y0 = static_cast<std::uint16_t>(rng() % 3000);
        const auto y1 = static_cast<std::uint16_t>(rng() % 5 == 0 ? rng() % 2000 : rng() % 12000);
        p.push_back({t, static_cast<std::uint16_t>(rng() % 5000), y0, y1,
                     colours[rng() % std::size(colours)], i});
        if (rng() % 4 == 0)  // the same colour again, overlapping it
            p.push_back({t + 10, p.back().w, static_cast<std::uint16_t>(y0 + 100),
                         static_cast<std::uint16_t>(y1 + 100), p.back().c, i + 10000});
    }
    return p;
}

class FramePixels : public ::testing::Test {
protected:
    void SetUp() override {
        pktlog::reset_pkt_log();
        view = new view::LogTimelineView();
        scroll.setDocumentView(view);
        view->setLogTimelineClipView(scroll.contentView());
        std::mt19937_64 rng(99);
        for (int s = 0; s < 3; ++s) {
            viewtest::fill_slot(s, busy_node(rng, 1000 + 7000 * static_cast<std::uint64_t>(s)));
            pktlog::pkt_log.slots[s].pkt_t_sorted = true;
            last =
                std::max(last, pktlog::pkt_log.slots[s].pkt_t[pktlog::pkt_log.slots[s].n_pkts - 1]);
        }
        pktlog::pkt_log.n_nodes = pktlog::pkt_log.n_nodes_view = 3;
        view->setFrameSize({static_cast<double>(last), 45500});
        scroll.contentView()->setFrameSize({double(kViewport.width()), double(kViewport.height())});
    }

    // The frame the plain way: window colour everywhere, then the view.
    QImage plain_frame() {
        QImage image = unpainted();
        QPainter painter(&image);
        painter.fillRect(image.rect(), kWindow);
        const platform::ViewTransform t = scroll.contentView()->transform();
        const Rect b = t.bounds;
        const platform::Size ds = view->frameSize();
        const double x0 = std::max(b.minX(), 0.0), x1 = std::min(b.maxX(), ds.width);
        const double y0 = std::max(b.minY(), 0.0), y1 = std::min(b.maxY(), ds.height);
        const Rect dirty{x0, y0, std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0)};
        PlainPainterContext gc(painter, t, platform::devicePixels(t, dirty, image.rect()));
        view->drawRect(gc, dirty);
        return image;
    }

    QImage fast_frame() {
        QImage image = unpainted();
        QPainter painter(&image);
        platform::paintDocument(painter, *view, scroll.contentView()->transform(), image.rect(),
                                kWindow);
        return image;
    }

    platform::ScrollView scroll;
    view::LogTimelineView* view = nullptr;  // owned by the scroll view
    std::uint64_t last = 0;
};

struct WindowRow {
    const char* name;
    double left, span, bottom, height;
    bool hover;          // enter the first packet area: the hover bar shows
    bool window_colour;  // the window passes the document
};

// clang-format off
const WindowRow kWindows[] = {
    {"NarrowWithBar", 20000, 15000, 0, 45500, true, false},
    {"Step1", 0, 1e6, 0, 45500, false, false},
    {"Step10", 200000, 1.5e6, 0, 45500, false, false},
    {"MiddleStep1", 400000, 300000, 0, 45500, false, false},
    // Taller than the document: window colour above it.
    {"TallerThanTheDocument", 100000, 500000, 0, 60000, false, true},
    // Lower part only: packets cut by the window's top edge.
    {"LowerPart", 300000, 200000, 0, 20000, false, false},
    // Wider than the document: window colour to its right.
    {"WiderThanTheDocumentStep100", 0, 6e6, 0, 45500, false, true},
};
// clang-format on

TEST_F(FramePixels, BandedFillsGiveThePlainFrame) {
    for (const WindowRow& row : kWindows) {
        SCOPED_TRACE(row.name);
        scroll.contentView()->setBounds({row.left, row.bottom, row.span, row.height});
        view::highlight_path.reset();
        if (row.hover) {
            (void)plain_frame();  // registers the areas
            ASSERT_FALSE(view::tracking_areas.empty());
            view->mouseEntered(viewtest::event_for(view::tracking_areas.back()));
            ASSERT_TRUE(view::highlight_path.has_value());
        }
        const QImage plain = plain_frame();
        const QImage fast = fast_frame();
        ASSERT_EQ(plain.size(), fast.size());
        int differing = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixel(x, y) != fast.pixel(x, y) && ++differing <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): plain " << std::hex
                                  << plain.pixel(x, y) << ", fast " << fast.pixel(x, y);
        EXPECT_EQ(differing, 0);

        // The frame is busy: many colours, and both the view's white and the
        // window colour where the window passes the document.
        std::set<QRgb> colours;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) colours.insert(plain.pixel(x, y));
        EXPECT_GT(colours.size(), 8u);
        EXPECT_TRUE(colours.count(0xFFFFFFFFu));
        EXPECT_EQ(colours.count(kWindow.rgb()), row.window_colour ? 1u : 0u);
        EXPECT_FALSE(colours.count(unpainted().pixel(0, 0)));
    }
}

}  // namespace
