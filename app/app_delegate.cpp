#include "app/app_delegate.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <cstdint>
#include <cstdio>

#include "app/bound_text.h"
#include "platform/text_value.h"

namespace app {
namespace {

// An unconnected clip view reads as the zero rectangle.
platform::Rect boundsOf(const platform::ClipView* clip) {
    return clip ? clip->bounds() : platform::Rect{};
}

// An unconnected field reads as empty text, whose value is 0.
std::int64_t valueOf(const QLineEdit* field) {
    return field ? platform::longLongValue(field->text().toStdString()) : 0;
}

void setText(QLabel* label, const std::string& text) {
    if (label) label->setText(QString::fromStdString(text));
}

// The label may show a long name elided: the tooltip holds all of it, escaped,
// since Qt takes any tooltip that looks like markup for rich text.
void setName(QLabel* label, const std::string& name) {
    setText(label, name);
    if (!label) return;
    const QString text = label->text();
    label->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text));
}

}  // namespace

void AppDelegate::applicationDidFinishLaunching() {
    // From here on the view's redraws, labels and hover reach this object,
    // also while the dialog below is open.
    if (auto* v = logTimelineView()) v->setAppDelegate(weak_from_this().lock());
    if (auto* w = window()) platform::setNextResponder(w, this);
    // The window's contents follow its size through the layouts of the
    // interface description; Qt needs no switch for that.

    QFileDialog panel(window());
    panel.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog, the same on every desktop (and answerable in tests).
    panel.setOption(QFileDialog::DontUseNativeDialog);
    if (panel.exec() != QDialog::Accepted) return;
    const QStringList files = panel.selectedFiles();
    if (files.size() != 1) return;
    // The load's result is not looked at: the loader has printed its lines.
    if (auto* v = logTimelineView()) v->init_data(files.front().toStdString());
}

void AppDelegate::scaleSpan(double factor) {
    auto* clip = logTimelineClipView();
    if (!clip) return;
    platform::Rect b = clip->bounds();
    b.width = b.width * factor;
    clip->setBounds(b);
}

void AppDelegate::buttonPress_zoom_in() { scaleSpan(0.75); }

// The double nearest 4/3, multiplied: 100 -> 133.33333333333331, and a zoom
// in after it gives 99.99999999999999, not 100.
void AppDelegate::buttonPress_zoom_out() { scaleSpan(1.3333333333333333); }

void AppDelegate::magnifyWithEvent(const platform::MagnifyEvent& e) {
    const double m = e.magnification;
    // A step of 1 or more would make the span zero or negative; such a step
    // is refused (written so that NaN is refused too).
    if (!(m < 1.0)) return;
    auto* clip = logTimelineClipView();
    if (!clip) return;
    platform::Rect b = clip->bounds();
    b.width = (1.0 - m) * b.width;
    clip->setBounds(b);
}

void AppDelegate::timeTextLeft_change() {
    auto* clip = logTimelineClipView();
    platform::Rect b = boundsOf(clip);
    const std::int64_t v = valueOf(timeTextLeft());
    b.x = static_cast<double>(v);
    if (clip) clip->setBounds(b);
    if (auto* tv = logTimelineView()) tv->setNeedsDisplay(true);
}

void AppDelegate::timeTextSpan_change() {
    const std::int64_t v = valueOf(timeTextSpan());
    if (v < 1) return;  // no redraw either: the entered text stays
    auto* clip = logTimelineClipView();
    platform::Rect b = boundsOf(clip);
    b.width = static_cast<double>(v);
    if (clip) clip->setBounds(b);
    if (auto* tv = logTimelineView()) tv->setNeedsDisplay(true);
}

void AppDelegate::viewDidRedraw(const platform::Rect& /*dirty*/) {
    if (auto* f = timeTextLeft()) {
        f->setText(QString::fromStdString(bound_text(boundsOf(logTimelineClipView()).x)));
    }
    if (auto* f = timeTextSpan()) {
        f->setText(QString::fromStdString(bound_text(boundsOf(logTimelineClipView()).width)));
    }
}

void AppDelegate::setNodeLabels(const std::vector<std::string>& names) {
    if (names.size() != 0) setName(node_label0(), names[0]);
    if (names.size() >= 2) setName(node_label1(), names[1]);
    if (names.size() >= 3) setName(node_label2(), names[2]);
}

void AppDelegate::update_pktID(const std::optional<std::string>& description) {
    // The description keeps its final line break.
    setText(pktID_label(), description.value_or(std::string()));
}

void AppDelegate::windowDidResize() {
    std::puts("Widnow resized!");
    std::fflush(stdout);
}

}  // namespace app
