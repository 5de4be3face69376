#pragma once
// Keeps each node label beside its own band of the timeline. A label's
// vertical centre is put in the middle of the rows of its band (base line
// to top grid line) that are in view, mapped through the clip view's
// current bounds and the viewport's place in the window; it follows every
// scroll, zoom and resize. A label is always whole inside its column: near
// the column's edges it is moved in, and where its centre would then leave
// the band's rows in view it is hidden, as beside another band or none.

#include <QObject>
#include <QPointer>
#include <array>

class QLabel;

namespace platform {
class ScrollView;
}

namespace app {

class NodeLabelPlacer : public QObject {
public:
    // labels[i] names node slot i. Each label's parent is the column it is
    // placed in (a widget without a layout); it keeps the column's width.
    NodeLabelPlacer(platform::ScrollView* scroll, const std::array<QLabel*, 3>& labels);

    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<platform::ScrollView> scroll_;
    std::array<QPointer<QLabel>, 3> labels_;
};

}  // namespace app
