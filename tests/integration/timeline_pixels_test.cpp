// A frame of a tiny log, painted through the real QPainter path.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "tests/integration/timeline_fixture.h"

namespace integration {
namespace {

bool isWhite(QRgb p) { return p == 0xFFFFFFFFu; }
bool isBlack(QRgb p) { return (p & 0xFFFFFFu) == 0; }

::testing::AssertionResult hasColour(const QImage& image, QPoint at, std::uint32_t word) {
    // Packet colours are bytes over 256, blended at alpha 255/256 over white.
    const QColor want((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
    const QColor got = image.pixelColor(at);
    if (std::abs(got.red() - want.red()) <= 2 && std::abs(got.green() - want.green()) <= 2 &&
        std::abs(got.blue() - want.blue()) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << at.x() << ", " << at.y() << ") is " << got.name().toStdString()
           << ", want " << want.name().toStdString();
}

class TimelinePixelsTest : public ::testing::Test {
protected:
    TimelineFixture f;
    QImage frame = f.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
};

TEST_F(TimelinePixelsTest, BaseAndGridLinesLieAtTheirRowsOnWhite) {
    ASSERT_EQ(frame.size(), f.viewport()->size());
    // Column 5 (time 1050) crosses no packet: only the lines are black.
    const int column = 5;
    std::vector<double> lineYs;
    for (double off : {200.0, 15000.0}) {
        lineYs.push_back(off + 2000);  // base line
        for (int i = 1; i <= 7; ++i) lineYs.push_back(off + 7000 + 500 * i);
    }
    std::vector<int> blackRows;
    const int top = f.height() - 455;  // the document's top edge (45500 units)
    for (int row = top; row < frame.height(); ++row) {
        const QRgb p = frame.pixel(column, row);
        if (isBlack(p))
            blackRows.push_back(row);
        else
            EXPECT_TRUE(isWhite(p)) << "row " << row;
    }
    ASSERT_EQ(blackRows.size(), lineYs.size());
    // Each line is the one row at its height; y grows upward.
    std::sort(lineYs.begin(), lineYs.end(), std::greater<>());
    for (std::size_t i = 0; i < lineYs.size(); ++i)
        EXPECT_NEAR(blackRows[i], f.height() - lineYs[i] / kUnitsPerPxY, 1.0) << lineYs[i];
    // The base line of slot 0 lies lowest, 22 rows above the bottom.
    EXPECT_EQ(blackRows.back(), f.pixelOf(1050, 2200).y());
    EXPECT_EQ(blackRows.back(), f.height() - 22);
}

TEST_F(TimelinePixelsTest, PacketsShowInTheirColoursWhereTheyAre) {
    // Slot 0, the lower band.
    EXPECT_TRUE(hasColour(frame, f.pixelOf(1250, 4700), kOrange));
    EXPECT_TRUE(hasColour(frame, f.pixelOf(1205, 3250), kOrange));
    EXPECT_TRUE(hasColour(frame, f.pixelOf(1295, 6150), kOrange));
    // Its edges: columns 20 to 29, rows of y 3200 to 6200.
    EXPECT_TRUE(isWhite(frame.pixel(f.pixelOf(1195, 4700))));
    EXPECT_TRUE(isWhite(frame.pixel(f.pixelOf(1305, 4700))));
    EXPECT_TRUE(isWhite(frame.pixel(f.pixelOf(1250, 3150))));
    EXPECT_TRUE(isWhite(frame.pixel(f.pixelOf(1250, 6250))));

    // Slot 1, higher up: same packet heights, 14800 units (148 rows) above.
    const QPoint green = f.pixelOf(1550, 19700);
    EXPECT_TRUE(hasColour(frame, green, kGreen));
    EXPECT_EQ(f.pixelOf(1250, 4700).y() - green.y(), 150);
    EXPECT_TRUE(isWhite(frame.pixel(f.pixelOf(1550, 4700))));
    EXPECT_TRUE(isWhite(frame.pixel(f.pixelOf(1250, 19700))));

    // The base line crosses the packet: drawn over it.
    EXPECT_TRUE(isBlack(frame.pixel(f.pixelOf(1250, 17000))) ||
                isBlack(frame.pixel(f.pixelOf(1250, 17000) + QPoint(0, 1))));
}

TEST_F(TimelinePixelsTest, OutsideTheDocumentIsTheWindowColour) {
    // The window is taller than the 45500-unit document: above it the
    // scroll view's own background shows, not the view's white.
    const QRgb above = frame.pixel(5, f.height() - 470);
    EXPECT_FALSE(isWhite(above));
    EXPECT_EQ(QColor(above), f.scroll->palette().color(QPalette::Window));
}

}  // namespace
}  // namespace integration
