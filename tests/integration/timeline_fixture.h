#pragma once
// A shown scroll view with the timeline view as its document, over a tiny
// log put straight into the store. Scale: 10 document units per pixel
// across, 100 up; the window's left edge at time 1000, its bottom at 0.

#include <QImage>
#include <QTest>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/pkt_log.h"
#include "tests/support/store_fill.h"
#include "platform/scroll_view.h"
#include "view/log_timeline_view.h"

namespace integration {

using fixture::Pkt;

using fixture::fill_slot;

// What the view tells its delegate.
struct CountingDelegate : view::LogTimelineDelegate {
    int redraws = 0;
    std::vector<std::optional<std::string>> descriptions;
    void setNodeLabels(const std::vector<std::string>&) override {}
    void viewDidRedraw(const platform::Rect&) override { ++redraws; }
    void update_pktID(const std::optional<std::string>& d) override { descriptions.push_back(d); }
};

constexpr double kLeft = 1000;       // window's left edge, document units
constexpr double kUnitsPerPxX = 10;  // span below 20000: packets are tracked
constexpr double kUnitsPerPxY = 100;

// Slot 0: one packet at 1200..1300 (pixel columns 20 to 29), y 200 + 3000 to
// 200 + 6000; slot 1: one at 1500..1600 (columns 50 to 59), y 15000 + 3000
// to 15000 + 6000.
constexpr std::uint32_t kOrange = 0xFF804020;
constexpr std::uint32_t kGreen = 0xFF00C000;

struct TimelineFixture {
    std::unique_ptr<platform::ScrollView> scroll = std::make_unique<platform::ScrollView>();
    view::LogTimelineView* timeline = nullptr;
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();

    TimelineFixture() {
        pktlog::reset_pkt_log();
        timeline = new view::LogTimelineView(platform::Rect{0, 0, 100, 100});
        scroll->setDocumentView(timeline);
        timeline->setLogTimelineScrollView(scroll.get());
        timeline->setLogTimelineClipView(scroll->contentView());
        timeline->setAppDelegate(delegate);

        fill_slot(0, {{1200, 100, 3000, 6000, kOrange, 7}});
        fill_slot(1, {{1500, 100, 3000, 6000, kGreen, 5000}});
        pktlog::pkt_log.n_nodes = pktlog::pkt_log.n_nodes_view = 2;
        timeline->setFrameSize({100000, 45500});

        // Tall enough that the whole document height shows at 100 units a pixel.
        scroll->resize(700, 560);
        scroll->show();
        (void)QTest::qWaitForWindowExposed(scroll.get());
        const QSize px = viewport()->size();
        const int redrawsBefore = delegate->redraws;
        scroll->contentView()->setBounds(
            {kLeft, 0, px.width() * kUnitsPerPxX, px.height() * kUnitsPerPxY});
        // The pointer may rest where an earlier test left it: start it over
        // the empty top-right corner, above the document.
        QTest::mouseMove(viewport(), QPoint(px.width() - 1, 0));
        (void)QTest::qWaitFor([&] { return delegate->redraws > redrawsBefore; }, 2000);
    }
    ~TimelineFixture() {
        scroll.reset();
        pktlog::reset_pkt_log();
    }

    QWidget* viewport() const { return scroll->viewport(); }
    int height() const { return viewport()->height(); }

    // The pixel whose centre shows document (x, y).
    QPoint pixelOf(double x, double y) const {
        return {static_cast<int>((x - kLeft) / kUnitsPerPxX),
                static_cast<int>(height() - y / kUnitsPerPxY)};
    }

    bool waitForRedraw() {
        const int before = delegate->redraws;
        return QTest::qWaitFor([&] { return delegate->redraws > before; }, 2000);
    }
};

}  // namespace integration
