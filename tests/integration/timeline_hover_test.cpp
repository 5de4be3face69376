// Hover through real Qt pointer events on the shown timeline.
#include <gtest/gtest.h>

#include <QImage>
#include <optional>
#include <string>

#include "tests/integration/timeline_fixture.h"

namespace integration {
namespace {

using Descriptions = std::vector<std::optional<std::string>>;

class TimelineHoverTest : public ::testing::Test {
protected:
    TimelineFixture f;

    void moveTo(double x, double y) { QTest::mouseMove(f.viewport(), f.pixelOf(x, y)); }
    // Lets any redraw that is due happen.
    void settle() { QTest::qWait(50); }
};

TEST_F(TimelineHoverTest, OnePacketOneDescriptionOneRedraw) {
    moveTo(1100, 4700);  // white space beside the packet
    settle();
    const int redraws = f.delegate->redraws;
    ASSERT_TRUE(f.delegate->descriptions.empty());

    moveTo(1250, 4700);
    EXPECT_EQ(f.delegate->descriptions, (Descriptions{"Pkt ID: 7\n"}));
    ASSERT_TRUE(f.waitForRedraw());
    settle();
    EXPECT_EQ(f.delegate->redraws, redraws + 1);

    // That redraw replaced the packet's area under the pointer: moving within
    // it brings no second entry and no redraw.
    moveTo(1260, 4800);
    moveTo(1270, 4900);
    settle();
    EXPECT_EQ(f.delegate->descriptions, (Descriptions{"Pkt ID: 7\n"}));
    EXPECT_EQ(f.delegate->redraws, redraws + 1);

    // The hover bar: black across the packet's columns on slot 0's base line.
    const QImage frame = f.viewport()->grab().toImage();
    for (double x : {1205.0, 1250.0, 1295.0})
        EXPECT_EQ(frame.pixel(f.pixelOf(x, 2100)) & 0xFFFFFFu, 0u) << x;
    EXPECT_NE(frame.pixel(f.pixelOf(1305, 2100)) & 0xFFFFFFu, 0u);

    // Moving off: the empty description, the bar goes with one redraw.
    const int before = f.delegate->redraws;
    moveTo(1100, 4700);
    EXPECT_EQ(f.delegate->descriptions, (Descriptions{"Pkt ID: 7\n", std::nullopt}));
    ASSERT_TRUE(f.waitForRedraw());
    settle();
    EXPECT_EQ(f.delegate->redraws, before + 1);
    EXPECT_FALSE(view::highlight_path.has_value());
}

TEST_F(TimelineHoverTest, FromOnePacketToAnotherAcrossBands) {
    moveTo(1250, 4700);
    ASSERT_TRUE(f.waitForRedraw());
    moveTo(1550, 19700);  // slot 1's packet, identifier 5000 = 4096 + 904
    ASSERT_TRUE(f.waitForRedraw());
    settle();
    EXPECT_EQ(f.delegate->descriptions,
              (Descriptions{"Pkt ID: 7\n", std::nullopt, "Pkt ID: 5000 (MAC seq: 904)\n"}));
    ASSERT_TRUE(view::highlight_path.has_value());
    EXPECT_EQ(*view::highlight_path, (platform::Rect{1500, 16800, 100, 400}));
}

}  // namespace
}  // namespace integration
