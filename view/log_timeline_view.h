#pragma once
// The timeline: the document view of the window's scroll view. x is the
// packet time itself (document units); y grows upward, node slot 0 lowest.

#include <QPointer>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clip_view.h"
#include "platform/scroll_view.h"
#include "platform/view.h"

namespace view {

// The view's outgoing interface; the application delegate implements it.
class LogTimelineDelegate {
public:
    virtual ~LogTimelineDelegate() = default;
    virtual void setNodeLabels(const std::vector<std::string>& names) = 0;
    // `dirty` is the rectangle the redraw was asked to paint.
    virtual void viewDidRedraw(const platform::Rect& dirty) = 0;
    // A packet's description, or none (std::nullopt) when the pointer left.
    virtual void update_pktID(const std::optional<std::string>& description) = 0;
};

// User info of a packet tracking area: the packet and its hover bar, in
// document units.
struct PktAreaInfo {
    std::uint64_t pkt_id = 0;
    std::uint64_t r_x = 0;  // packet start
    float r_y = 0;          // off_y + 1800
    std::int32_t r_w = 0;   // drawn width (saturated at INT32_MAX)
    std::int32_t r_h = 400;
    friend bool operator==(const PktAreaInfo&, const PktAreaInfo&) = default;
};

class LogTimelineView : public platform::View {
public:
    explicit LogTimelineView(platform::Rect frame = {});  // initWithFrame
    ~LogTimelineView() override;

    // Loads the log at `path` (UTF-8); 0 on success, else the loader's -1.
    int init_data(const std::string& path);

    // One redraw: white dirty rect, every published node's band against the
    // clip view's bounds, the hover bar; viewDidRedraw last.
    void drawRect(platform::GraphicsContext& gc, const platform::Rect& dirty) override;
    // One node's band for the time window `window` (only its x and width
    // are read); registers a tracking area per drawn packet below a span of
    // 20000. With `pkt_t_sorted` (pkt_t known non-decreasing) the scan seeks
    // to the first examined packet that can be drawn instead of passing over
    // every earlier one; what is drawn and tracked is the same.
    void draw_pkts(platform::GraphicsContext& gc, const platform::Rect& window, std::uint32_t off_y,
                   std::uint32_t n_pkts, const std::uint64_t* pkt_t, const std::uint16_t* pkt_w,
                   const std::uint16_t* pkt_y0, const std::uint16_t* pkt_y1,
                   const std::uint32_t* pkt_c, const std::uint64_t* pkt_id,
                   bool pkt_t_sorted = false);
    bool isOpaque() const override { return true; }
    void removeTrackingAreas();
    void mouseEntered(const platform::TrackingEvent& e) override;
    void mouseExited(const platform::TrackingEvent& e) override;

    // Properties. The two outlets are weak; appDelegate is strong.
    platform::ScrollView* logTimelineScrollView() const { return scrollView_; }
    void setLogTimelineScrollView(platform::ScrollView* v) { scrollView_ = v; }
    platform::ClipView* logTimelineClipView() const { return clipView_; }
    void setLogTimelineClipView(platform::ClipView* v) { clipView_ = v; }
    std::shared_ptr<LogTimelineDelegate> appDelegate() const { return appDelegate_; }
    void setAppDelegate(std::shared_ptr<LogTimelineDelegate> d) { appDelegate_ = std::move(d); }

private:
    QPointer<platform::ScrollView> scrollView_;
    QPointer<platform::ClipView> clipView_;
    std::shared_ptr<LogTimelineDelegate> appDelegate_;
};

// Band offsets per slot (single precision, truncated to the unsigned off_y).
inline constexpr float node_off_y[3] = {200.0f, 15000.0f, 30000.0f};

// The vertical extent of a slot's band (0 to 2) in document units, from its
// base line up to its top grid line (the lines' centres).
struct BandExtent {
    double base;
    double top;
};
BandExtent band_extent(int slot);

// Process-wide working state of the timeline view.
// The areas the last redraw registered, newest first (a deque: thousands are
// put at the front per redraw).
extern std::deque<platform::TrackingAreaPtr> tracking_areas;
extern std::optional<platform::Rect> highlight_path;  // hover bar, or none
extern std::uint64_t t_min;
extern std::uint64_t t_max;

}  // namespace view
