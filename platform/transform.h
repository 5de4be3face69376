#pragma once
// The document-to-pixel mapping of a clip view: a plain value type used both
// for painting and for hit testing. Document y grows upward; pixel y downward.

#include "platform/geometry.h"

namespace platform {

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
};

}  // namespace platform
