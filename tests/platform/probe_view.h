#pragma once
// Test helpers: a document view that records what the scroll view asks of
// it, and a shown scroll view of a known size.

#include <QTest>
#include <any>
#include <functional>
#include <memory>
#include <vector>

#include "platform/scroll_view.h"
#include "platform/view.h"

namespace platform::test {

class ProbeView : public View {
public:
    using View::View;

    struct Event {
        bool entered;
        int id;  // the area's user info
        friend bool operator==(const Event&, const Event&) = default;
    };

    int paints = 0;
    Rect lastDirty;
    Rect boundsAtPaint;
    std::vector<Event> events;
    std::function<void(GraphicsContext&)> onDraw;
    std::function<void(const TrackingEvent&)> onEntered;
    std::function<void(const TrackingEvent&)> onExited;
    ScrollView* scroll = nullptr;

    void drawRect(GraphicsContext& gc, const Rect& dirty) override {
        ++paints;
        lastDirty = dirty;
        if (scroll) boundsAtPaint = scroll->contentView()->bounds();
        if (onDraw) onDraw(gc);
    }
    void mouseEntered(const TrackingEvent& e) override {
        events.push_back({true, std::any_cast<int>(e.userData())});
        if (onEntered) onEntered(e);
    }
    void mouseExited(const TrackingEvent& e) override {
        events.push_back({false, std::any_cast<int>(e.userData())});
        if (onExited) onExited(e);
    }

    TrackingAreaPtr track(Rect r, int id, std::uint32_t options = 0x81) {
        auto area = std::make_shared<TrackingArea>(r, options, this, std::any(id));
        addTrackingArea(area);
        return area;
    }
};

// A shown scroll view (offscreen) with a ProbeView of `docSize` as its
// document, at magnification 1 with the window at the document's origin.
struct ScrollFixture {
    std::unique_ptr<ScrollView> scroll = std::make_unique<ScrollView>();
    ProbeView* view = nullptr;

    explicit ScrollFixture(Size docSize, QSize windowSize = {640, 480}) {
        view = new ProbeView(Rect{0, 0, docSize.width, docSize.height});
        view->scroll = scroll.get();
        scroll->setDocumentView(view);
        scroll->resize(windowSize);
        scroll->show();
        (void)QTest::qWaitForWindowExposed(scroll.get());
        scroll->setMagnification(1.0);
        scroll->contentView()->setBounds({0, 0, frame().width, frame().height});
        waitForPaint();
    }

    Size frame() const { return scroll->contentView()->frameSize(); }

    // Waits until the document view has been painted once more.
    bool waitForPaint() {
        const int before = view->paints;
        return QTest::qWaitFor([&] { return view->paints > before; }, 2000);
    }
};

}  // namespace platform::test
