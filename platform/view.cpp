#include "platform/view.h"

#include <algorithm>

namespace platform {

View::View(Rect frame) : frameSize_(frame.size()) {}

View::~View() = default;

void View::setFrameSize(Size s) {
    frameSize_ = s;
    if (host_) host_->viewFrameSizeChanged(*this);
}

void View::setNeedsDisplay(bool flag) {
    needsDisplay_ = flag;
    if (flag && host_) host_->viewNeedsDisplay(*this);
}

void View::drawRect(GraphicsContext&, const Rect&) {}

void View::addTrackingArea(const TrackingAreaPtr& area) {
    if (!area) return;
    trackingAreas_.push_back(area);
    area->pointerInside = false;
    if (host_) host_->viewAddedTrackingArea(*this, *area);
}

void View::removeTrackingArea(const TrackingAreaPtr& area) {
    // A redraw removes its areas newest first: searching from the back makes
    // each removal a pop of the last element.
    auto it = std::find(trackingAreas_.rbegin(), trackingAreas_.rend(), area);
    if (it == trackingAreas_.rend()) return;
    trackingAreas_.erase(std::next(it).base());
}

void View::mouseEntered(const TrackingEvent&) {}

void View::mouseExited(const TrackingEvent&) {}

}  // namespace platform
