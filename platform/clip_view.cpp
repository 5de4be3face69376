#include "platform/clip_view.h"

#include <algorithm>

#include "platform/scroll_view.h"

namespace platform {

namespace {

// Keeps [origin, origin + span) inside [0, doc) where the document is wider
// than the window; pins the origin at 0 where it is not. The span itself is
// never changed: a zoom out past the document keeps its width.
double constrainedOrigin(double origin, double span, double doc) {
    if (span < doc) return std::clamp(origin, 0.0, doc - span);
    return 0.0;
}

}  // namespace

ClipView::ClipView(ScrollView* scrollView) : QObject(scrollView), scrollView_(scrollView) {}

void ClipView::applyConstraint() {
    const Size doc = documentView_ ? documentView_->frameSize() : Size{};
    bounds_.x = constrainedOrigin(bounds_.x, bounds_.width, doc.width);
    bounds_.y = constrainedOrigin(bounds_.y, bounds_.height, doc.height);
}

void ClipView::setBounds(const Rect& r) {
    bounds_ = r;
    if (frameSize_.width > 0 && r.width > 0) scaleX_ = frameSize_.width / r.width;
    if (frameSize_.height > 0 && r.height > 0) scaleY_ = frameSize_.height / r.height;
    applyConstraint();
    scrollView_->boundsChanged();
}

void ClipView::setFrameSize(Size pixels) {
    frameSize_ = pixels;
    bounds_.width = pixels.width / scaleX_;
    bounds_.height = pixels.height / scaleY_;
    applyConstraint();
    scrollView_->boundsChanged();
}

void ClipView::constrainToDocument() {
    applyConstraint();
    scrollView_->boundsChanged();
}

}  // namespace platform
