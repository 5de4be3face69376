#pragma once
// The responder chain's last link: events that no widget of a window handles
// pass on to the window's next responder.

class QWidget;

namespace platform {

struct MagnifyEvent {
    double magnification = 0;  // the step's change of scale (a delta)
};

class Responder {
public:
    virtual ~Responder() = default;
    virtual void magnifyWithEvent(const MagnifyEvent& e);
};

// Makes `next` the window's next responder, in place of any before it; a
// null `next` removes it. A pinch (a native zoom gesture) that no widget of
// the window accepts reaches next->magnifyWithEvent.
void setNextResponder(QWidget* window, Responder* next);
Responder* nextResponder(QWidget* window);

}  // namespace platform
