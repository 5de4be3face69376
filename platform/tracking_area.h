#pragma once
// A region of a view whose pointer entries and exits are reported to its owner.

#include <any>
#include <cstdint>
#include <memory>

#include "platform/geometry.h"

namespace platform {

class View;

struct TrackingArea {
    enum Options : std::uint32_t {
        MouseEnteredAndExited = 0x01,
        ActiveAlways = 0x80,
    };

    TrackingArea(Rect r, std::uint32_t opts, View* own, std::any info)
        : rect(r), options(opts), owner(own), userInfo(std::move(info)) {}

    Rect rect;  // document units of the owner view
    std::uint32_t options;
    View* owner;        // receives mouseEntered / mouseExited
    std::any userInfo;  // the owner's own typed record

    // Kept by the hosting scroll view: whether the pointer was inside at the
    // last check, that is over a pixel that painting `rect` covers (see
    // ViewTransform::coveredPixels). Set silently when the area is
    // registered, so an area added under the pointer gets no entered event
    // (its first event is the exit): the redraw an entry asks for brings no
    // second entry. A paint through other bounds than the last one re-checks
    // the pointer instead: exits for the areas it was inside, entries for
    // the new ones it is inside, unless they lie just where the old ones did.
    bool pointerInside = false;
};

using TrackingAreaPtr = std::shared_ptr<TrackingArea>;

// Handed to mouseEntered / mouseExited.
struct TrackingEvent {
    TrackingAreaPtr area;
    const std::any& userData() const { return area->userInfo; }
};

}  // namespace platform
