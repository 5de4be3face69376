#pragma once
// A GraphicsContext that paints with a QPainter through a clip view's
// document-to-pixel transform. No antialiasing.
//
// Pixel rules: ViewTransform::coveredPixels for rectangles, and
// - A line of width w (document units) is a filled band centred on the line,
//   at least one pixel thick; a line of zero length draws nothing.
// - fillRect replaces the pixels (alpha included); fillRectPath and lines
//   blend over them.
// - Document coordinates are taken relative to the window's left and bottom
//   edges in double precision and clipped to `clip` before they reach the
//   painter: the raster engine silently drops fills whose device coordinates
//   pass about 2^31.
// - A fill reaches the painter in bands of at most kMaxFillRows rows: the
//   raster engine hands a blend of 96 rows or more to its thread pool, which
//   costs far more than these fills do. A solid fill treats each pixel on its
//   own, so the bands give the same pixels.

#include <QColor>
#include <QRect>
#include <vector>

#include "platform/graphics_context.h"
#include "platform/transform.h"

class QPainter;

namespace platform {

class View;

inline constexpr int kMaxFillRows = 95;

// The device pixels that the rules above give a document rectangle under
// `t`, clipped to `clip`; empty when nothing is to be painted. `thickX` /
// `thickY` give a zero extent in that dimension one pixel (a line's
// thickness).
QRect devicePixels(const ViewTransform& t, const Rect& r, const QRect& clip, bool thickX = false,
                   bool thickY = false);

// The pixels of `viewport` that the document `docSize` may paint under `t`
// (its visible part): what paintDocument clips the view's drawing to, and so
// what the hit test of its tracking areas is clipped to as well.
QRect documentPixels(const ViewTransform& t, Size docSize, const QRect& viewport);

// Paints `doc` into the device pixels `viewport` (whose size is the
// transform's viewport) through `t`, as a scroll view paints its document:
// the part of the document in the window through a QPainterContext, the
// rest in `background`. An opaque view paints every pixel of the part it is
// asked to draw, so the background is left out there.
void paintDocument(QPainter& painter, View& doc, const ViewTransform& t, const QRect& viewport,
                   const QColor& background);

class QPainterContext : public GraphicsContext {
public:
    // `clip`: the device pixels that may be painted (the dirty part of the
    // viewport).
    QPainterContext(QPainter& painter, const ViewTransform& transform, const QRect& clip);

    void saveGraphicsState() override;
    void restoreGraphicsState() override;
    void setFillColor(const Color& c) override;
    void setColor(const Color& c) override;
    void setDefaultLineWidth(double width) override { state_.lineWidth = width; }
    double defaultLineWidth() const override { return state_.lineWidth; }
    void strokeLine(Point from, Point to) override;
    void fillRect(const Rect& r) override;
    void fillRectPath(const Rect& r) override;

private:
    struct State {
        QColor fill = Qt::black;
        QColor stroke = Qt::black;
        double lineWidth = 1.0;
    };

    void strokeDiagonal(Point from, Point to);
    void fillPixels(const QRect& px, const QColor& c);

    QPainter& painter_;
    ViewTransform transform_;
    QRect clip_;
    State state_;
    std::vector<State> stack_;
};

}  // namespace platform
