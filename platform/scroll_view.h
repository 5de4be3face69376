#pragma once
// The widget that hosts a ClipView and its document View: paints the
// document through the clip view, scrolls it with scroll bars, the wheel and
// the trackpad over the whole 64-bit document range, and delivers tracking
// area entries and exits. It does not handle the pinch gesture: that travels
// on to the window and its next responder.

#include <QWidget>
#include <optional>
#include <vector>

#include "platform/clip_view.h"
#include "platform/view.h"

class QScrollBar;

namespace platform {

class ScrollView : public QWidget, public ViewHost {
    Q_OBJECT
public:
    explicit ScrollView(QWidget* parent = nullptr);
    ~ScrollView() override;

    // Takes ownership of the view (QObject parent) and shows it.
    void setDocumentView(View* view);
    View* documentView() const;
    ClipView* contentView() const { return clipView_; }

    // bounds = frame / magnification, origin kept.
    void setMagnification(double m);
    double magnification() const { return magnification_; }

    // The widget the document is painted into.
    QWidget* viewport() const { return viewport_; }

    // ViewHost
    void viewNeedsDisplay(View& v) override;
    void viewFrameSizeChanged(View& v) override;
    void viewAddedTrackingArea(View& v, TrackingArea& area) override;

    // Called by the clip view on every bounds change.
    void boundsChanged();

Q_SIGNALS:
    // After every change of the clip view's bounds or frame: scrolls, zooms
    // and resizes of the viewport. For what sits beside the document.
    void visibleBoundsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void paintViewport();
    void updateScrollBars();
    void pointerMoved(QPointF pixel, bool inside);
    // After a paint that moved the document under the pointer: the events a
    // fresh approach of the pointer to its spot would give. `held`: the areas
    // the pointer was in before the paint (taken as the exits).
    void recheckPointer(std::vector<TrackingAreaPtr>& held);
    // Exits, then entries, to their owners; the lists' capacity is kept.
    void deliver(std::vector<TrackingAreaPtr>& exits, std::vector<TrackingAreaPtr>& entries);

    // The hit test: an area holds the pointer when painting its rectangle
    // would cover the pixel under the pointer, so hover agrees with what is
    // seen on every pixel.
    struct PointerHit {
        ViewTransform transform;
        PixelBox clip;  // the pixels the document may paint
        int x, y;       // the pixel under the pointer
        bool holds(const TrackingArea& area) const;
    };
    PointerHit pointerHit() const;

    ClipView* clipView_;
    QWidget* viewport_;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    double magnification_ = 1.0;
    bool pointerInViewport_ = false;
    QPointF pointerPixel_;
    bool updatingBars_ = false;
    // What the last paint drew through. A paint through the same window and
    // document keeps the silent rules of registration and removal; any other
    // paint re-checks the pointer against its new areas.
    struct PaintedThrough {
        ViewTransform transform;
        Size document;
        friend bool operator==(const PaintedThrough&, const PaintedThrough&) = default;
    };
    std::optional<PaintedThrough> lastPaint_;
    // Reused by every pointer move: no allocation per move once warm.
    std::vector<TrackingAreaPtr> exits_;
    std::vector<TrackingAreaPtr> entries_;
};

}  // namespace platform
