#include "app/main_window.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

#include "app/document_view_binder.h"
#include "app/node_label_placer.h"
#include "ui_main_window.h"

namespace app {
namespace {

// The objects that outlets can point into.
struct Outlets {
    AppDelegate& delegate;
    view::LogTimelineView* view;  // null when the description made none
};

using Bind = void (*)(Outlets&, QObject*);

template <class T, void (AppDelegate::*Set)(T*)>
void delegateOutlet(Outlets& o, QObject* object) {
    (o.delegate.*Set)(dynamic_cast<T*>(object));
}

// Both classes have an outlet to the scroll view and one to its clip view.
void scrollViewOutlets(Outlets& o, QObject* object) {
    auto* scroll = dynamic_cast<platform::ScrollView*>(object);
    o.delegate.setLogTimelineScrollView(scroll);
    if (o.view) o.view->setLogTimelineScrollView(scroll);
}

void clipViewOutlets(Outlets& o, QObject* object) {
    auto* scroll = dynamic_cast<platform::ScrollView*>(object);
    platform::ClipView* clip = scroll ? scroll->contentView() : nullptr;
    o.delegate.setLogTimelineClipView(clip);
    if (o.view) o.view->setLogTimelineClipView(clip);
}

constexpr const char* kTimelineView = "logTimelineView";

struct OutletRow {
    const char* object;  // object name in the description
    Bind bind;
};

// Object name -> outlet(s). The clip view is the scroll view's own, so its
// row names the scroll view.
constexpr OutletRow kOutlets[] = {
    {"window", delegateOutlet<QWidget, &AppDelegate::setWindow>},
    {kTimelineView, delegateOutlet<view::LogTimelineView, &AppDelegate::setLogTimelineView>},
    {"logTimelineScrollView", scrollViewOutlets},
    {"logTimelineScrollView", clipViewOutlets},
    {"timeTextLeft", delegateOutlet<QLineEdit, &AppDelegate::setTimeTextLeft>},
    {"timeTextSpan", delegateOutlet<QLineEdit, &AppDelegate::setTimeTextSpan>},
    {"node_label0", delegateOutlet<QLabel, &AppDelegate::setNode_label0>},
    {"node_label1", delegateOutlet<QLabel, &AppDelegate::setNode_label1>},
    {"node_label2", delegateOutlet<QLabel, &AppDelegate::setNode_label2>},
    {"pktID_label", delegateOutlet<QLabel, &AppDelegate::setPktID_label>},
};

enum class Signal { Clicked, ReturnPressed };

struct ActionRow {
    const char* object;
    Signal signal;
    void (AppDelegate::*action)();
};

// Object name -> action of the delegate (the sender is never read).
constexpr ActionRow kActions[] = {
    {"zoomInButton", Signal::Clicked, &AppDelegate::buttonPress_zoom_in},
    {"zoomOutButton", Signal::Clicked, &AppDelegate::buttonPress_zoom_out},
    {"timeTextLeft", Signal::ReturnPressed, &AppDelegate::timeTextLeft_change},
    {"timeTextSpan", Signal::ReturnPressed, &AppDelegate::timeTextSpan_change},
};

// The description's root or one of its descendants; null when absent.
QObject* findObject(QObject* root, const char* name) {
    if (root->objectName() == QLatin1String(name)) return root;
    return root->findChild<QObject*>(QLatin1String(name));
}

void connectAction(QObject* sender, Signal signal, std::weak_ptr<AppDelegate> target,
                   void (AppDelegate::*action)()) {
    auto fire = [target, action] {
        if (auto d = target.lock()) ((*d).*action)();
    };
    switch (signal) {
        case Signal::Clicked:
            if (auto* b = dynamic_cast<QAbstractButton*>(sender))
                QObject::connect(b, &QAbstractButton::clicked, b, fire);
            break;
        case Signal::ReturnPressed:
            if (auto* f = dynamic_cast<QLineEdit*>(sender))
                QObject::connect(f, &QLineEdit::returnPressed, f, fire);
            break;
    }
}

// The window's delegate: tells the application delegate about every change
// of the window's size. The first resize event of a window that has never
// been shown (no old size) is its initial layout, not a change.
class WindowDelegate : public QObject {
public:
    WindowDelegate(QWidget* window, std::weak_ptr<AppDelegate> target)
        : QObject(window), target_(std::move(target)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize &&
            static_cast<QResizeEvent*>(event)->oldSize().isValid()) {
            if (auto d = target_.lock()) d->windowDidResize();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::weak_ptr<AppDelegate> target_;
};

}  // namespace

MainWindow load_main_window() {
    MainWindow main;
    main.delegate = std::make_shared<AppDelegate>();
    main.window = std::make_unique<QMainWindow>();
    Ui::MainWindow description;
    description.setupUi(main.window.get());

    QObject* root = main.window.get();
    for (auto* scroll : root->findChildren<platform::ScrollView*>()) make_document_view(*scroll);

    Outlets outlets{*main.delegate,
                    dynamic_cast<view::LogTimelineView*>(findObject(root, kTimelineView))};
    for (const OutletRow& row : kOutlets) row.bind(outlets, findObject(root, row.object));
    for (const ActionRow& row : kActions) {
        if (QObject* sender = findObject(root, row.object))
            connectAction(sender, row.signal, main.delegate, row.action);
    }
    new WindowDelegate(main.window.get(), main.delegate);
    if (platform::ScrollView* scroll = main.delegate->logTimelineScrollView()) {
        new NodeLabelPlacer(scroll, {main.delegate->node_label0(), main.delegate->node_label1(),
                                     main.delegate->node_label2()});
    }
    return main;
}

}  // namespace app
