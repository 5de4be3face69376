/*
 * Turns each drawing call into a DrawOp appended to ops, stamped with the colour and line width
 * current at the call, with a stack of saved states for save and restore.
 */
#include "platform/recording_context.h"

namespace platform {

void RecordingContext::saveGraphicsState() { stack_.push_back(state_); }

void RecordingContext::restoreGraphicsState() {
    // An unmatched restore keeps the current state, like a painter's.
    if (stack_.empty()) return;
    state_ = stack_.back();
    stack_.pop_back();
}

void RecordingContext::strokeLine(Point from, Point to) {
    ops.push_back({DrawOp::Kind::StrokeLine, {}, from, to, state_.stroke, state_.lineWidth});
}

void RecordingContext::fillRect(const Rect& r) {
    // Fills record a line width of 0, so equal fills compare equal whatever the line width was.
    ops.push_back({DrawOp::Kind::FillRect, r, {}, {}, state_.fill, 0});
}

void RecordingContext::fillRectPath(const Rect& r) {
    ops.push_back({DrawOp::Kind::FillRectPath, r, {}, {}, state_.fill, 0});
}

}  // namespace platform
