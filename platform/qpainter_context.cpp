/*
 * Draws a document view through a QPainter. paintDocument fills the viewport background around the
 * document's visible pixels, then hands the document a QPainterContext clipped to those pixels.
 * The context turns each document-unit rectangle into a whole-pixel QRect through the view
 * transform and fills it in row bands; fillRect replaces pixels, while fillRectPath and
 * axis-aligned lines blend. Only diagonal lines use a QPen. Colours and line width live in a state
 * that save and restore push onto and pop from a stack.
 */
#include "platform/qpainter_context.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/view.h"

namespace platform {

namespace {

// Channels outside 0..1 are clamped first, so an out-of-range Color still yields a valid QColor.
QColor toQColor(const Color& c) {
    auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(c.red), unit(c.green), unit(c.blue), unit(c.alpha));
}

// The part of the document in the window, document units.
Rect visibleDocument(const ViewTransform& t, Size docSize) {
    const Rect b = t.bounds;
    const double x0 = std::max(b.minX(), 0.0), x1 = std::min(b.maxX(), docSize.width);
    const double y0 = std::max(b.minY(), 0.0), y1 = std::min(b.maxY(), docSize.height);
    return {x0, y0, std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0)};
}

}  // namespace

QRect devicePixels(const ViewTransform& t, const Rect& r, const QRect& clip, bool thickX,
                   bool thickY) {
    // QRect's right and bottom are inclusive, so adding 1 gives the half-open box coveredPixels
    // works on; subtracting 1 on the way back undoes it, and an empty box becomes a null QRect.
    const PixelBox c{clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1};
    const PixelBox px = t.coveredPixels(r, c, thickX, thickY);
    if (px.empty()) return {};
    return QRect(QPoint(px.left, px.top), QPoint(px.right - 1, px.bottom - 1));
}

QRect documentPixels(const ViewTransform& t, Size docSize, const QRect& viewport) {
    return devicePixels(t, visibleDocument(t, docSize), viewport);
}

void paintDocument(QPainter& painter, View& doc, const ViewTransform& t, const QRect& viewport,
                   const QColor& background) {
    // What the document view is asked to paint: the visible part of it.
    const Rect dirty = visibleDocument(t, doc.frameSize());
    const QRect clip = devicePixels(t, dirty, viewport);

    // A QPainterContext's fillRect leaves the painter in Source mode, so the background's mode is
    // set here rather than inherited.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Only an opaque document covering some pixels lets the background skip its area. Example:
    // viewport (0,0)-(99,49) and clip (10,5)-(89,44) give rows 0-4, rows 45-49, and columns 0-9
    // and 90-99 of rows 5-44. A clip touching the top makes the top band's bottom -1, so that band
    // is invalid and skipped.
    if (doc.isOpaque() && !clip.isEmpty()) {
        // The four bands around the document's pixels; empty ones paint nothing.
        const QRect around[4] = {
            QRect(QPoint(viewport.left(), viewport.top()),
                  QPoint(viewport.right(), clip.top() - 1)),
            QRect(QPoint(viewport.left(), clip.bottom() + 1),
                  QPoint(viewport.right(), viewport.bottom())),
            QRect(QPoint(viewport.left(), clip.top()), QPoint(clip.left() - 1, clip.bottom())),
            QRect(QPoint(clip.right() + 1, clip.top()), QPoint(viewport.right(), clip.bottom())),
        };
        for (const QRect& r : around)
            if (r.isValid()) painter.fillRect(r, background);
    } else {
        painter.fillRect(viewport, background);
    }

    QPainterContext gc(painter, t, clip);
    doc.drawRect(gc, dirty);
}

QPainterContext::QPainterContext(QPainter& painter, const ViewTransform& transform,
                                 const QRect& clip)
    : painter_(painter), transform_(transform), clip_(clip) {
    // With antialiasing off the diagonal pen covers whole pixels only, and the clip keeps every
    // later paint inside the document's pixels.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setClipRect(clip_);
}

void QPainterContext::saveGraphicsState() { stack_.push_back(state_); }

void QPainterContext::restoreGraphicsState() {
    // An unmatched restore leaves the current state as it is.
    if (stack_.empty()) return;
    state_ = stack_.back();
    stack_.pop_back();
}

void QPainterContext::setFillColor(const Color& c) { state_.fill = toQColor(c); }

void QPainterContext::setColor(const Color& c) { state_.fill = state_.stroke = toQColor(c); }

void QPainterContext::fillPixels(const QRect& px, const QColor& c) {
    // Paints at most kMaxFillRows rows per fillRect call; the last band takes the rows that
    // remain, bottom + 1 - top.
    for (int top = px.top(); top <= px.bottom(); top += kMaxFillRows)
        painter_.fillRect(
            QRect(px.left(), top, px.width(), std::min(kMaxFillRows, px.bottom() + 1 - top)), c);
}

void QPainterContext::fillRect(const Rect& r) {
    const QRect px = devicePixels(transform_, r, clip_);
    if (px.isEmpty()) return;
    // Source writes the fill colour, alpha included, over the pixels instead of blending, as
    // fillRect's contract requires.
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    fillPixels(px, state_.fill);
}

void QPainterContext::fillRectPath(const Rect& r) {
    const QRect px = devicePixels(transform_, r, clip_);
    if (px.isEmpty()) return;
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    fillPixels(px, state_.fill);
}

void QPainterContext::strokeLine(Point from, Point to) {
    const double half = state_.lineWidth / 2;
    QRect px;
    // Axis-aligned lines become a rectangle lineWidth thick centred on the line, flagged as thick
    // on that axis. For example, (10,5) to (2,5) at width 2 covers x 2..10 and y 4..6. Equal
    // endpoints draw nothing.
    if (from.y == to.y) {
        if (from.x == to.x) return;
        px = devicePixels(
            transform_,
            {std::min(from.x, to.x), from.y - half, std::abs(to.x - from.x), state_.lineWidth},
            clip_, false, true);
    } else if (from.x == to.x) {
        px = devicePixels(
            transform_,
            {from.x - half, std::min(from.y, to.y), state_.lineWidth, std::abs(to.y - from.y)},
            clip_, true, false);
    } else {
        strokeDiagonal(from, to);
        return;
    }
    if (px.isEmpty()) return;
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    fillPixels(px, state_.stroke);
}

// Not drawn by the timeline; kept correct but simple: the segment is clipped
// to the viewport in double precision and stroked with a flat-capped pen.
void QPainterContext::strokeDiagonal(Point from, Point to) {
    const Point a = transform_.toPixel(from), b = transform_.toPixel(to);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    // A zero, NaN or infinite pixel length draws nothing.
    if (!(length > 0) || !std::isfinite(length)) return;
    // A band w wide in document units is w * sx * sy / |d| pixels thick.
    const double thickness =
        std::max(1.0, std::abs(state_.lineWidth * transform_.scaleX() * transform_.scaleY()) /
                          length * std::hypot((to.x - from.x), (to.y - from.y)));
    // Liang-Barsky against the clip grown by the thickness.
    const QRectF box = QRectF(clip_).adjusted(-thickness, -thickness, thickness, thickness);
    // t0 and t1 bound the kept fraction of a to b. An edge with p < 0 raises t0 where the segment
    // enters, and p > 0 lowers t1 where it leaves. Example: a.x = -10, b.x = 10, box left 0 gives
    // p = -20, q = -10, t = 0.5, so the line starts at x = 0.
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.left(), box.right() - a.x, a.y - box.top(), box.bottom() - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the segment lies wholly outside when q < 0; otherwise this edge
        // places no limit.
        if (p[i] == 0) {
            if (q[i] < 0) return;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return;
    }
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_.setPen(QPen(state_.stroke, thickness, Qt::SolidLine, Qt::FlatCap));
    painter_.drawLine(QPointF(a.x + t0 * dx, a.y + t0 * dy), QPointF(a.x + t1 * dx, a.y + t1 * dy));
}

}  // namespace platform
