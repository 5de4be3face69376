#include "app/line_label.h"

#include <QPainter>
#include <QStyle>

namespace app {

LineLabel::LineLabel(QWidget* parent) : QLabel(parent) {
    // Never markup, whatever the string holds.
    setTextFormat(Qt::PlainText);
}

QRect LineLabel::textRect() const {
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QString LineLabel::shownText() const {
    QString s = text();
    if (s.endsWith(QLatin1Char('\n'))) s.chop(1);
    return fontMetrics().elidedText(s, Qt::ElideMiddle, textRect().width());
}

void LineLabel::paintEvent(QPaintEvent*) {
    // As QLabel paints plain text, with the shown text in place of the whole.
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRect(),
                          static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

}  // namespace app
