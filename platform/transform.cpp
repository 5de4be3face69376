#include "platform/transform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {

double roundHalfUp(double v) { return std::floor(v + 0.5); }

// Pixel indices [lo, hi) of the device interval between a and b, clipped to
// [clipLo, clipHi). `extent` says whether the interval counts as non-empty.
bool pixelSpan(double a, double b, bool extent, int clipLo, int clipHi, int& lo, int& hi) {
    if (!extent || !std::isfinite(a) || !std::isfinite(b)) return false;
    if (b < a) std::swap(a, b);
    double first = roundHalfUp(a), last = roundHalfUp(b);
    if (last == first) {
        first = std::floor((a + b) / 2);
        last = first + 1;
    }
    // Clamp in double first: only then are the values small enough for int.
    first = std::max(first, static_cast<double>(clipLo));
    last = std::min(last, static_cast<double>(clipHi));
    if (last <= first) return false;
    lo = static_cast<int>(first);
    hi = static_cast<int>(last);
    return true;
}

}  // namespace

PixelBox ViewTransform::coveredPixels(const Rect& r, const PixelBox& clip, bool thickX,
                                      bool thickY) const {
    const double sx = scaleX(), sy = scaleY();
    // Relative to the window's edges before scaling: x can be near 2^53.
    const double x0 = (r.x - bounds.x) * sx;
    const double x1 = x0 + r.width * sx;
    const double y0 = viewport.height - (r.y - bounds.y) * sy;
    const double y1 = y0 - r.height * sy;
    PixelBox px;
    if (!pixelSpan(x0, x1, thickX || r.width != 0, clip.left, clip.right, px.left, px.right))
        return {};
    if (!pixelSpan(y0, y1, thickY || r.height != 0, clip.top, clip.bottom, px.top, px.bottom))
        return {};
    return px;
}

}  // namespace platform
