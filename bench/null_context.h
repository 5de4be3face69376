#pragma once
// A graphics context that draws nothing and counts what it is asked to
// draw: a redraw through it costs the scan and the tracking areas alone.

#include <cmath>

#include "platform/graphics_context.h"

namespace bench {

class NullContext : public platform::GraphicsContext {
public:
    long fills = 0;  // fillRect calls (the white background)
    long paths = 0;  // fillRectPath calls: the packets and the hover bar
    long lines = 0;
    // fillRectPath calls at least 96 device rows tall under `scaleY` (pixels
    // per document unit): the raster engine splits those over threads.
    long tallPaths = 0;
    double scaleY = 0;

    void saveGraphicsState() override {}
    void restoreGraphicsState() override {}
    void setFillColor(const platform::Color&) override {}
    void setColor(const platform::Color&) override {}
    void setDefaultLineWidth(double w) override { width_ = w; }
    double defaultLineWidth() const override { return width_; }
    void strokeLine(platform::Point, platform::Point) override { ++lines; }
    void fillRect(const platform::Rect&) override { ++fills; }
    void fillRectPath(const platform::Rect& r) override {
        ++paths;
        if (std::abs(r.height * scaleY) >= 95.5) ++tallPaths;
    }

private:
    double width_ = 1.0;
};

}  // namespace bench
