#pragma once
// What a view draws with. Coordinates are document units; the implementation
// maps them to pixels (QPainterContext) or records them (RecordingContext).

#include "platform/geometry.h"

namespace platform {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;  // 0..1 each
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    friend bool operator==(const Color&, const Color&) = default;
};

class GraphicsContext {
public:
    virtual ~GraphicsContext() = default;

    // Save and restore the colours and the default line width.
    virtual void saveGraphicsState() = 0;
    virtual void restoreGraphicsState() = 0;

    // The fill colour only (a colour's setFill).
    virtual void setFillColor(const Color& c) = 0;
    // Fill and stroke colour both (a colour's set).
    virtual void setColor(const Color& c) = 0;

    // Width, in document units, of the lines that strokeLine draws.
    virtual void setDefaultLineWidth(double width) = 0;
    virtual double defaultLineWidth() const = 0;

    // A straight line in the stroke colour at the default line width.
    virtual void strokeLine(Point from, Point to) = 0;
    // Fills a rectangle with the fill colour, replacing what is there.
    virtual void fillRect(const Rect& r) = 0;
    // Fills a closed rectangular path with the fill colour, blended over
    // what is there. A negative width or height extends the other way.
    virtual void fillRectPath(const Rect& r) = 0;
};

}  // namespace platform
