#include "platform/responder.h"

#include <QEvent>
#include <QNativeGestureEvent>
#include <QWidget>

namespace platform {

void Responder::magnifyWithEvent(const MagnifyEvent&) {}

namespace {

const char* const kLinkName = "platform_next_responder";

// Sits on the window as its last link. Qt propagates a native gesture that a
// widget ignores up to its parents, so a pinch that no widget of the window
// takes arrives here, at the window, once.
class NextResponderLink : public QObject {
public:
    NextResponderLink(QWidget* window, Responder* next) : QObject(window), next_(next) {
        setObjectName(kLinkName);
        window->installEventFilter(this);
    }
    Responder* next() const { return next_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::NativeGesture || watched != parent()) return false;
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture) return false;
        next_->magnifyWithEvent({gesture->value()});
        gesture->accept();
        return true;
    }

private:
    Responder* next_;
};

NextResponderLink* findLink(QWidget* window) {
    for (QObject* child : window->children()) {
        if (child->objectName() == QLatin1String(kLinkName))
            if (auto* link = dynamic_cast<NextResponderLink*>(child)) return link;
    }
    return nullptr;
}

}  // namespace

void setNextResponder(QWidget* window, Responder* next) {
    if (!window) return;
    delete findLink(window);
    if (next) new NextResponderLink(window, next);
}

Responder* nextResponder(QWidget* window) {
    if (!window) return nullptr;
    NextResponderLink* link = findLink(window);
    return link ? link->next() : nullptr;
}

}  // namespace platform
