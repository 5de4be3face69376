#pragma once
// The base of a document view. Not a QWidget: a document can be 2^53 units
// wide, far beyond any widget. A ScrollView hosts it and paints it through a
// ClipView. A QObject only so that weak references (QPointer) work.

#include <QObject>
#include <vector>

#include "platform/geometry.h"
#include "platform/graphics_context.h"
#include "platform/tracking_area.h"

namespace platform {

class View;

// What a view tells the widget that hosts it (the ScrollView).
class ViewHost {
public:
    virtual void viewNeedsDisplay(View& v) = 0;
    virtual void viewFrameSizeChanged(View& v) = 0;
    // Sets area.pointerInside from the current pointer position, no event.
    virtual void viewAddedTrackingArea(View& v, TrackingArea& area) = 0;

protected:
    ~ViewHost() = default;
};

class View : public QObject {
public:
    explicit View(Rect frame = {});
    ~View() override;

    // Frame size in document units; the origin is always (0, 0).
    Size frameSize() const { return frameSize_; }
    void setFrameSize(Size s);

    // Asks the host for a redraw of the whole view, later, from the event loop.
    void setNeedsDisplay(bool flag);
    bool needsDisplay() const { return needsDisplay_; }

    // Paints `dirty` (document units) into gc. Called by the host.
    virtual void drawRect(GraphicsContext& gc, const Rect& dirty);
    virtual bool isOpaque() const { return false; }

    // Registered areas, oldest first. Adding is O(1); removing the newest
    // area is O(1) too (the search runs from the back).
    void addTrackingArea(const TrackingAreaPtr& area);
    void removeTrackingArea(const TrackingAreaPtr& area);
    const std::vector<TrackingAreaPtr>& trackingAreas() const { return trackingAreas_; }

    virtual void mouseEntered(const TrackingEvent& e);
    virtual void mouseExited(const TrackingEvent& e);

    // Set by the ScrollView when it takes the view as its document view.
    void setHost(ViewHost* host) { host_ = host; }
    ViewHost* host() const { return host_; }
    // The host clears the flag when it paints.
    void clearNeedsDisplay() { needsDisplay_ = false; }

private:
    Size frameSize_;
    bool needsDisplay_ = false;
    ViewHost* host_ = nullptr;
    std::vector<TrackingAreaPtr> trackingAreas_;
};

}  // namespace platform
