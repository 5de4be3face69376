#include "platform/scroll_view.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/qpainter_context.h"

namespace platform {

namespace {

// Qt's scroll bars count in int. Every document, up to 2^53 units wide, is
// mapped linearly onto this fixed range; a bar's page step is the visible
// share of it, so a page click moves one window.
constexpr int kBarRange = 1 << 30;

// Pixels scrolled per wheel notch line (angleDelta 120 is one notch).
constexpr double kPixelsPerLine = 20.0;

struct BarMapping {
    int page = 0;
    int maximum = 0;  // 0 when the window holds the whole document
};

BarMapping barMapping(double span, double doc) {
    if (!(span < doc) || !(doc > 0)) return {};
    const double share = std::clamp(span / doc, 0.0, 1.0);
    const int page = std::clamp(static_cast<int>(std::lround(share * kBarRange)), 1, kBarRange);
    return {page, kBarRange - page};
}

void setBar(QScrollBar* bar, double origin, double span, double doc, bool upward) {
    const BarMapping m = barMapping(span, doc);
    bar->setEnabled(m.maximum > 0);
    bar->setRange(0, m.maximum);
    bar->setPageStep(std::max(m.page, 1));
    bar->setSingleStep(std::max(m.page / 10, 1));
    if (m.maximum == 0) {
        bar->setValue(0);
        return;
    }
    const double fraction = std::clamp(origin / (doc - span), 0.0, 1.0);
    const int value = static_cast<int>(std::lround(fraction * m.maximum));
    // Document y grows upward; a bar's value 0 is its top.
    bar->setValue(upward ? m.maximum - value : value);
}

double originFromBar(int value, double span, double doc, bool upward) {
    const BarMapping m = barMapping(span, doc);
    if (m.maximum == 0) return 0;
    const int v = upward ? m.maximum - value : value;
    return static_cast<double>(v) / m.maximum * (doc - span);
}

}  // namespace

ScrollView::ScrollView(QWidget* parent)
    : QWidget(parent),
      clipView_(new ClipView(this)),
      viewport_(new QWidget(this)),
      hbar_(new QScrollBar(Qt::Horizontal, this)),
      vbar_(new QScrollBar(Qt::Vertical, this)) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(viewport_, 0, 0);
    layout->addWidget(vbar_, 0, 1);
    layout->addWidget(hbar_, 1, 0);

    viewport_->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport_->setMouseTracking(true);
    viewport_->installEventFilter(this);

    auto barMoved = [this](bool vertical) {
        if (updatingBars_) return;
        const Size doc = documentView() ? documentView()->frameSize() : Size{};
        Rect b = clipView_->bounds();
        if (vertical)
            b.y = originFromBar(vbar_->value(), b.height, doc.height, true);
        else
            b.x = originFromBar(hbar_->value(), b.width, doc.width, false);
        clipView_->setBounds(b);
    };
    connect(hbar_, &QScrollBar::valueChanged, this, [barMoved] { barMoved(false); });
    connect(vbar_, &QScrollBar::valueChanged, this, [barMoved] { barMoved(true); });

    // Clicks on the arrows and the trough step in document units (a tenth of
    // the window, one window): at 2^53 units one bar unit is 2^23 units wide.
    auto stepped = [this](QScrollBar* bar, int action) {
        double windows = 0;
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd:
                windows = 0.1;
                break;
            case QAbstractSlider::SliderSingleStepSub:
                windows = -0.1;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                windows = 1;
                break;
            case QAbstractSlider::SliderPageStepSub:
                windows = -1;
                break;
            default:
                return;
        }
        Rect b = clipView_->bounds();
        if (bar == vbar_)
            b.y -= windows * b.height;  // down the bar is down the document
        else
            b.x += windows * b.width;
        clipView_->setBounds(b);
        // Replaces the position that the action chose with the new bounds'.
        bar->setSliderPosition(bar->value());
    };
    connect(hbar_, &QAbstractSlider::actionTriggered, this,
            [this, stepped](int action) { stepped(hbar_, action); });
    connect(vbar_, &QAbstractSlider::actionTriggered, this,
            [this, stepped](int action) { stepped(vbar_, action); });

    const QSize px = viewport_->size();
    clipView_->setFrameSize({static_cast<double>(px.width()), static_cast<double>(px.height())});
}

ScrollView::~ScrollView() {
    viewport_->removeEventFilter(this);
    if (View* v = documentView()) v->setHost(nullptr);
}

void ScrollView::setDocumentView(View* view) {
    View* old = documentView();
    if (old == view) return;
    if (old) {
        old->setHost(nullptr);
        delete old;
    }
    clipView_->documentView_ = view;
    if (view) {
        view->setParent(this);
        view->setHost(this);
        for (const TrackingAreaPtr& area : view->trackingAreas())
            viewAddedTrackingArea(*view, *area);
    }
    clipView_->constrainToDocument();
}

View* ScrollView::documentView() const { return clipView_->documentView(); }

void ScrollView::setMagnification(double m) {
    // A scale of zero or less (or not a number) has no bounds to show.
    if (!(m > 0) || !std::isfinite(m)) return;
    magnification_ = m;
    clipView_->scaleX_ = clipView_->scaleY_ = m;
    const Rect b = clipView_->bounds();
    const Size f = clipView_->frameSize();
    clipView_->setBounds({b.x, b.y, f.width / m, f.height / m});
}

void ScrollView::viewNeedsDisplay(View&) { viewport_->update(); }

void ScrollView::viewFrameSizeChanged(View&) { clipView_->constrainToDocument(); }

void ScrollView::viewAddedTrackingArea(View&, TrackingArea& area) {
    area.pointerInside = pointerInViewport_ && pointerHit().holds(area);
}

void ScrollView::boundsChanged() {
    viewport_->update();
    updateScrollBars();
    Q_EMIT visibleBoundsChanged();
}

ScrollView::PointerHit ScrollView::pointerHit() const {
    const ViewTransform t = clipView_->transform();
    const Size doc = documentView() ? documentView()->frameSize() : Size{};
    const QRect clip = documentPixels(t, doc, viewport_->rect());
    return {t,
            {clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1},
            static_cast<int>(std::floor(pointerPixel_.x())),
            static_cast<int>(std::floor(pointerPixel_.y()))};
}

bool ScrollView::PointerHit::holds(const TrackingArea& area) const {
    return transform.coveredPixels(area.rect, clip).contains(x, y);
}

void ScrollView::updateScrollBars() {
    updatingBars_ = true;
    const Size doc = documentView() ? documentView()->frameSize() : Size{};
    const Rect b = clipView_->bounds();
    setBar(hbar_, b.x, b.width, doc.width, false);
    setBar(vbar_, b.y, b.height, doc.height, true);
    updatingBars_ = false;
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Paint:
            paintViewport();
            return true;
        case QEvent::Resize: {
            const QSize px = static_cast<QResizeEvent*>(event)->size();
            clipView_->setFrameSize(
                {static_cast<double>(px.width()), static_cast<double>(px.height())});
            break;
        }
        case QEvent::Enter:
            pointerMoved(static_cast<QEnterEvent*>(event)->position(), true);
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            pointerMoved(static_cast<QMouseEvent*>(event)->position(), true);
            break;
        case QEvent::Leave:
            pointerMoved(pointerPixel_, false);
            break;
        case QEvent::Wheel:
            // Taken here rather than left to propagate: Qt hands only
            // spontaneous wheel events on to the parent.
            wheelEvent(static_cast<QWheelEvent*>(event));
            return event->isAccepted();
        default:
            // The pinch (QEvent::NativeGesture) is left alone on purpose: the
            // viewport ignores it and Qt hands it on to the window.
            break;
    }
    return false;
}

void ScrollView::wheelEvent(QWheelEvent* e) {
    QPointF delta = e->pixelDelta();
    if (delta.isNull())
        delta =
            QPointF(e->angleDelta()) / 120.0 * (QApplication::wheelScrollLines() * kPixelsPerLine);
    if (delta.isNull()) {
        e->ignore();
        return;
    }
    Rect b = clipView_->bounds();
    const Size f = clipView_->frameSize();
    const Size doc = documentView() ? documentView()->frameSize() : Size{};
    // A plain wheel on a document that fits vertically scrolls the time axis.
    if (delta.x() == 0 && !(b.height < doc.height)) delta = QPointF(delta.y(), 0);
    const double unitsX = f.width > 0 ? b.width / f.width : 0;
    const double unitsY = f.height > 0 ? b.height / f.height : 0;
    // Positive deltas scroll towards the left and the top (larger y).
    b.x -= delta.x() * unitsX;
    b.y += delta.y() * unitsY;
    clipView_->setBounds(b);
    e->accept();
}

namespace {

// Areas a redraw registers anew stand for the same thing when they lie where
// the old ones did, for the same owner.
bool sameAreas(const std::vector<TrackingAreaPtr>& a, const std::vector<TrackingAreaPtr>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TrackingAreaPtr& x, const TrackingAreaPtr& y) {
                          return x->rect == y->rect && x->owner == y->owner &&
                                 x->options == y->options;
                      });
}

bool reportsToOwner(const TrackingArea& area) {
    return (area.options & TrackingArea::MouseEnteredAndExited) && area.owner;
}

}  // namespace

void ScrollView::paintViewport() {
    View* doc = documentView();
    // A paint through other bounds than the last one moves the document under
    // the pointer: the areas the pointer is in are noted before it, to be
    // re-checked against the new ones after it.
    bool recheck = false;
    std::vector<TrackingAreaPtr> held;
    {
        QPainter painter(viewport_);
        const QColor background = palette().color(QPalette::Window);
        if (!doc) {
            painter.fillRect(viewport_->rect(), background);
            return;
        }
        const PaintedThrough now{clipView_->transform(), doc->frameSize()};
        recheck = pointerInViewport_ && lastPaint_ != now;
        lastPaint_ = now;
        if (recheck)
            for (const TrackingAreaPtr& area : doc->trackingAreas())
                if (area->pointerInside && reportsToOwner(*area)) held.push_back(area);
        paintDocument(painter, *doc, now.transform, viewport_->rect(), background);
        doc->clearNeedsDisplay();
    }
    // Events are sent once the painter is gone: their handlers ask for redraws.
    if (recheck) recheckPointer(held);
}

void ScrollView::recheckPointer(std::vector<TrackingAreaPtr>& held) {
    View* doc = documentView();
    if (!doc) return;
    const PointerHit hit = pointerHit();
    std::vector<TrackingAreaPtr> entries;
    entries.swap(entries_);
    for (const TrackingAreaPtr& area : doc->trackingAreas()) {
        area->pointerInside = hit.holds(*area);
        if (area->pointerInside && reportsToOwner(*area)) entries.push_back(area);
    }
    // The same packets under the pointer after a move: their owner already
    // shows them, and an exit and entry would only redraw.
    if (sameAreas(held, entries)) {
        held.clear();
        entries.clear();
    }
    deliver(held, entries);
}

void ScrollView::pointerMoved(QPointF pixel, bool inside) {
    pointerInViewport_ = inside;
    pointerPixel_ = pixel;
    View* doc = documentView();
    if (!doc) return;
    const PointerHit hit = pointerHit();

    // Collect first, then dispatch: handlers ask for redraws, and a redraw
    // replaces the areas. The two lists keep their capacity between moves.
    std::vector<TrackingAreaPtr> exits, entries;
    exits.swap(exits_);
    entries.swap(entries_);
    for (const TrackingAreaPtr& area : doc->trackingAreas()) {
        const bool now = inside && hit.holds(*area);
        if (now == area->pointerInside) continue;
        area->pointerInside = now;
        if (reportsToOwner(*area)) (now ? entries : exits).push_back(area);
    }
    deliver(exits, entries);
}

void ScrollView::deliver(std::vector<TrackingAreaPtr>& exits,
                         std::vector<TrackingAreaPtr>& entries) {
    for (const TrackingAreaPtr& area : exits) area->owner->mouseExited(TrackingEvent{area});
    for (const TrackingAreaPtr& area : entries) area->owner->mouseEntered(TrackingEvent{area});
    exits.clear();
    entries.clear();
    exits_.swap(exits);
    entries_.swap(entries);
}

}  // namespace platform
