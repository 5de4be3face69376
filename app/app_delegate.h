#pragma once
// The application delegate: asks for the log file at launch, serves the
// window's controls (zoom buttons, pinch, the two time-window fields) and
// fills the labels from what the timeline view reports.
//
// Outlets are weak (QPointer: null once the object has gone) except the
// window, a plain pointer. Every send through an outlet tests it first: an
// unconnected or vanished outlet makes the send do nothing.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clip_view.h"
#include "platform/responder.h"
#include "platform/scroll_view.h"
#include "view/log_timeline_view.h"

namespace app {

class AppDelegate : public view::LogTimelineDelegate,
                    public platform::Responder,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // Outlets, set when the window is bound (main_window.cpp).
    QWidget* window() const { return window_; }
    void setWindow(QWidget* w) { window_ = w; }
    view::LogTimelineView* logTimelineView() const { return logTimelineView_; }
    void setLogTimelineView(view::LogTimelineView* v) { logTimelineView_ = v; }
    platform::ClipView* logTimelineClipView() const { return logTimelineClipView_; }
    void setLogTimelineClipView(platform::ClipView* v) { logTimelineClipView_ = v; }
    platform::ScrollView* logTimelineScrollView() const { return logTimelineScrollView_; }
    void setLogTimelineScrollView(platform::ScrollView* v) { logTimelineScrollView_ = v; }
    QLineEdit* timeTextLeft() const { return timeTextLeft_; }
    void setTimeTextLeft(QLineEdit* f) { timeTextLeft_ = f; }
    QLineEdit* timeTextSpan() const { return timeTextSpan_; }
    void setTimeTextSpan(QLineEdit* f) { timeTextSpan_ = f; }
    QLabel* node_label0() const { return node_label0_; }
    void setNode_label0(QLabel* l) { node_label0_ = l; }
    QLabel* node_label1() const { return node_label1_; }
    void setNode_label1(QLabel* l) { node_label1_ = l; }
    QLabel* node_label2() const { return node_label2_; }
    void setNode_label2(QLabel* l) { node_label2_ = l; }
    QLabel* pktID_label() const { return pktID_label_; }
    void setPktID_label(QLabel* l) { pktID_label_ = l; }

    // Links the view, joins the window's responder chain, then asks for the
    // log file with a modal dialog and loads it. Runs once, from the event
    // loop. The delegate must be owned by a shared_ptr (the view keeps it).
    void applicationDidFinishLaunching();

    // Actions. The zooms change only the clip view's bounds width and rely on
    // the bounds change for the redraw.
    void buttonPress_zoom_in();
    void buttonPress_zoom_out();
    void timeTextLeft_change();
    void timeTextSpan_change();

    // platform::Responder: a pinch step, (1 - m) x span.
    void magnifyWithEvent(const platform::MagnifyEvent& e) override;

    // view::LogTimelineDelegate
    void setNodeLabels(const std::vector<std::string>& names) override;
    void viewDidRedraw(const platform::Rect& dirty) override;
    void update_pktID(const std::optional<std::string>& description) override;

    // Window delegate: called for every size change of the window.
    void windowDidResize();

private:
    void scaleSpan(double factor);

    QWidget* window_ = nullptr;
    QPointer<view::LogTimelineView> logTimelineView_;
    QPointer<platform::ClipView> logTimelineClipView_;
    QPointer<platform::ScrollView> logTimelineScrollView_;
    QPointer<QLineEdit> timeTextLeft_;
    QPointer<QLineEdit> timeTextSpan_;
    QPointer<QLabel> node_label0_;
    QPointer<QLabel> node_label1_;
    QPointer<QLabel> node_label2_;
    QPointer<QLabel> pktID_label_;
};

}  // namespace app
