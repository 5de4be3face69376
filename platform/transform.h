#pragma once
// The document-to-pixel mapping of a clip view: a plain value type used both
// for painting and for hit testing. Document y grows upward; pixel y downward.

#include "platform/geometry.h"

namespace platform {

// Whole device pixels [left, right) x [top, bottom); pixel i covers [i, i + 1).
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

struct ViewTransform {
    Rect bounds;    // visible window, document units
    Size viewport;  // pixels

    double scaleX() const { return bounds.width != 0 ? viewport.width / bounds.width : 0; }
    double scaleY() const { return bounds.height != 0 ? viewport.height / bounds.height : 0; }

    // Document x relative to the left edge first, in double precision, so
    // that times far beyond 2^31 keep their pixel position.
    Point toPixel(Point doc) const {
        return {(doc.x - bounds.x) * scaleX(), viewport.height - (doc.y - bounds.y) * scaleY()};
    }
    Point toDocument(Point px) const {
        const double sx = scaleX(), sy = scaleY();
        return {bounds.x + (sx != 0 ? px.x / sx : 0),
                bounds.y + (sy != 0 ? (viewport.height - px.y) / sy : 0)};
    }

    // The pixels a document rectangle covers, clipped to `clip`: the one rule
    // that both painting and hit testing follow.
    // - It covers the columns from round(left) to round(right) and the rows
    //   from round(top) to round(bottom), rounding halves up: the pixels
    //   whose centre lies in (left, right] x (top, bottom] in device space.
    // - Where its extent in a dimension is non-zero but rounds to no pixel,
    //   it covers the one pixel holding its middle.
    // - A zero width or height covers nothing (unless `thickX` / `thickY`
    //   asks for the one pixel, as for a line's thickness); a negative one
    //   extends the other way.
    PixelBox coveredPixels(const Rect& r, const PixelBox& clip, bool thickX = false,
                           bool thickY = false) const;

    friend bool operator==(const ViewTransform&, const ViewTransform&) = default;
};

}  // namespace platform
