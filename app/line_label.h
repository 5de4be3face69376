#pragma once
// A label of the window that shows its text as plain text, never markup: a
// final line break ends the line (it adds no empty one below), and text
// wider than the label is elided in the middle. text() stays the string as
// it was set; only what is painted is shortened.

#include <QLabel>
#include <QString>

namespace app {

class LineLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLabel(QWidget* parent = nullptr);

    // What the label paints for its text at its current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
};

}  // namespace app
