#pragma once
// A graphics context that records what is drawn, for tests of drawing logic.

#include <vector>

#include "platform/graphics_context.h"

namespace platform {

struct DrawOp {
    enum class Kind { FillRect, FillRectPath, StrokeLine };
    Kind kind = Kind::FillRect;
    Rect rect;          // FillRect, FillRectPath
    Point from, to;     // StrokeLine
    Color color;        // fill colour for fills, stroke colour for lines
    double lineWidth = 0;  // StrokeLine: the default line width at the time
    friend bool operator==(const DrawOp&, const DrawOp&) = default;
};

class RecordingContext : public GraphicsContext {
public:
    std::vector<DrawOp> ops;
    int saveDepth() const { return static_cast<int>(stack_.size()); }

    void saveGraphicsState() override;
    void restoreGraphicsState() override;
    void setFillColor(const Color& c) override { state_.fill = c; }
    void setColor(const Color& c) override { state_.fill = state_.stroke = c; }
    void setDefaultLineWidth(double w) override { state_.lineWidth = w; }
    double defaultLineWidth() const override { return state_.lineWidth; }
    void strokeLine(Point from, Point to) override;
    void fillRect(const Rect& r) override;
    void fillRectPath(const Rect& r) override;

private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double lineWidth = 1.0;
    };
    State state_;
    std::vector<State> stack_;
};

}  // namespace platform
