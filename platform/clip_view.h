#pragma once
// The visible window onto a document view, in document units.

#include <QObject>
#include <QPointer>

#include "platform/geometry.h"
#include "platform/transform.h"
#include "platform/view.h"

namespace platform {

class ScrollView;

class ClipView : public QObject {
public:
    explicit ClipView(ScrollView* scrollView);

    // The time window: origin and size in document units.
    Rect bounds() const { return bounds_; }
    // Takes the bounds (kept inside the document where it is wider than the
    // window, left/bottom edge pinned at 0 where it is not) and brings a
    // redraw of the document view through the new bounds by itself.
    void setBounds(const Rect& r);

    // Size of the visible area in pixels. A change keeps the scale: the
    // bounds follow the new frame.
    Size frameSize() const { return frameSize_; }
    void setFrameSize(Size pixels);

    View* documentView() const { return documentView_; }
    ViewTransform transform() const { return {bounds_, frameSize_}; }

    // Re-applies the document constraint (after the document's size changed).
    void constrainToDocument();

private:
    friend class ScrollView;
    ScrollView* scrollView_;
    QPointer<View> documentView_;
    Rect bounds_;
    Size frameSize_;
    // Pixels per document unit, per axis: what a frame resize keeps. Taken
    // from the bounds whenever both they and the frame are non-empty.
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;

    void applyConstraint();
};

}  // namespace platform
