#include "app/node_label_placer.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "platform/scroll_view.h"
#include "view/log_timeline_view.h"

namespace app {
namespace {

// Where a widget's top edge lies in its window, pixels.
int topInWindow(const QWidget& w) { return w.mapTo(w.window(), QPoint(0, 0)).y(); }

}  // namespace

NodeLabelPlacer::NodeLabelPlacer(platform::ScrollView* scroll, const std::array<QLabel*, 3>& labels)
    : QObject(scroll), scroll_(scroll) {
    for (std::size_t i = 0; i < labels.size(); ++i) labels_[i] = labels[i];
    connect(scroll, &platform::ScrollView::visibleBoundsChanged, this, &NodeLabelPlacer::place);
    // The viewport's own size comes with the bounds; its place in the window
    // and the column's come with these.
    scroll->installEventFilter(this);
    for (QLabel* label : labels)
        if (label && label->parentWidget()) label->parentWidget()->installEventFilter(this);
    place();
}

bool NodeLabelPlacer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::LayoutRequest:  // a label's size hint changed (its text)
            place();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void NodeLabelPlacer::place() {
    if (!scroll_) return;
    const QWidget& viewport = *scroll_->viewport();
    const platform::ViewTransform t = scroll_->contentView()->transform();
    for (std::size_t slot = 0; slot < labels_.size(); ++slot) {
        QLabel* label = labels_[slot];
        QWidget* column = label ? label->parentWidget() : nullptr;
        if (!column) continue;
        // The band's rows in the viewport (pixel y grows downward), cut to
        // the part in view.
        const view::BandExtent band = view::band_extent(static_cast<int>(slot));
        const double top = std::max(t.toPixel({0, band.top}).y, 0.0);
        const double bottom =
            std::min(t.toPixel({0, band.base}).y, static_cast<double>(viewport.height()));
        // Less than a row in view leaves no room to be beside it.
        if (!(bottom - top >= 1)) {
            label->setVisible(false);
            continue;
        }
        const double offset = topInWindow(viewport) - topInWindow(*column);
        const int height = label->sizeHint().height();
        // Centred on those rows, then moved inside the column where it would
        // stick out; too few rows near an edge leave it beside none of them.
        const double centred = (top + bottom) / 2 + offset - height / 2.0;
        const int y = std::clamp(static_cast<int>(std::floor(centred + 0.5)), 0,
                                 std::max(column->height() - height, 0));
        const double centre = y + height / 2.0 - offset;
        if (height > column->height() || centre < top || centre > bottom) {
            label->setVisible(false);
            continue;
        }
        label->setGeometry(0, y, column->width(), height);
        label->setVisible(true);
    }
}

}  // namespace app
