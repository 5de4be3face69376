#pragma once
// Shared pieces of the timeline view tests: a delegate that records what the
// view sends, packet lists for one band, and the store filled from them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "log/pkt_log.h"
#include "tests/support/store_fill.h"
#include "platform/recording_context.h"
#include "view/log_timeline_view.h"

namespace viewtest {

struct DelegateCall {
    enum class Kind { NodeLabels, DidRedraw, PktID };
    Kind kind;
    std::vector<std::string> names;          // NodeLabels
    platform::Rect dirty;                    // DidRedraw
    std::optional<std::string> description;  // PktID
    // The hover bar at the time of the call: shows what was sent before it.
    std::optional<platform::Rect> highlight_then;
};

class RecordingDelegate : public view::LogTimelineDelegate {
public:
    std::vector<DelegateCall> calls;
    std::function<void(const DelegateCall&)> on_call;  // runs inside each call

    void setNodeLabels(const std::vector<std::string>& names) override {
        record({DelegateCall::Kind::NodeLabels, names, {}, {}, view::highlight_path});
    }
    void viewDidRedraw(const platform::Rect& dirty) override {
        record({DelegateCall::Kind::DidRedraw, {}, dirty, {}, view::highlight_path});
    }
    void update_pktID(const std::optional<std::string>& d) override {
        record({DelegateCall::Kind::PktID, {}, {}, d, view::highlight_path});
    }

    void record(DelegateCall c) {
        calls.push_back(std::move(c));
        if (on_call) on_call(calls.back());
    }

    std::vector<DelegateCall> of(DelegateCall::Kind k) const {
        std::vector<DelegateCall> r;
        for (const auto& c : calls)
            if (c.kind == k) r.push_back(c);
        return r;
    }
};

using fixture::Pkt;

// One node's packets as the six parallel arrays that draw_pkts takes.
struct Band {
    std::vector<std::uint64_t> t;
    std::vector<std::uint16_t> w, y0, y1;
    std::vector<std::uint32_t> c;
    std::vector<std::uint64_t> id;

    explicit Band(const std::vector<Pkt>& pkts) {
        for (const Pkt& p : pkts) {
            t.push_back(p.t);
            w.push_back(p.w);
            y0.push_back(p.y0);
            y1.push_back(p.y1);
            c.push_back(p.c);
            id.push_back(p.id);
        }
    }
    std::uint32_t n() const { return static_cast<std::uint32_t>(t.size()); }

    void draw(view::LogTimelineView& v, platform::GraphicsContext& gc, const platform::Rect& window,
              std::uint32_t off_y, bool sorted = false) const {
        v.draw_pkts(gc, window, off_y, n(), t.data(), w.data(), y0.data(), y1.data(), c.data(),
                    id.data(), sorted);
    }
};

using fixture::fill_slot;

inline std::vector<platform::DrawOp> ops_of(const platform::RecordingContext& gc,
                                            platform::DrawOp::Kind k) {
    std::vector<platform::DrawOp> r;
    for (const auto& op : gc.ops)
        if (op.kind == k) r.push_back(op);
    return r;
}

inline std::vector<platform::Rect> filled_paths(const platform::RecordingContext& gc) {
    std::vector<platform::Rect> r;
    for (const auto& op : gc.ops)
        if (op.kind == platform::DrawOp::Kind::FillRectPath) r.push_back(op.rect);
    return r;
}

// Names parameterised cases after the `name` of their row.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& p) const {
        return p.param.name;
    }
};

inline const view::PktAreaInfo& info_of(const platform::TrackingAreaPtr& a) {
    return std::any_cast<const view::PktAreaInfo&>(a->userInfo);
}

inline platform::TrackingEvent event_for(const platform::TrackingAreaPtr& a) { return {a}; }

// A free-standing packet area, as draw_pkts would make it.
inline platform::TrackingAreaPtr packet_area(view::LogTimelineView& v, view::PktAreaInfo info) {
    return std::make_shared<platform::TrackingArea>(platform::Rect{}, 0x81, &v, info);
}

}  // namespace viewtest
