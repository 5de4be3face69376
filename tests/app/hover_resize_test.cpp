// The packet-ID label follows the pointer over packets; window resizes are
// logged on standard output.
#include <fcntl.h>
#include <unistd.h>

#include <QTest>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/app/app_harness.h"

namespace apptest {
namespace {

struct HoverCase {
    const char* name;
    double docX, docY;  // a point inside the packet, document units
    const char* label;
    friend void PrintTo(const HoverCase& c, std::ostream* os) { *os << c.name; }
};

// Band offsets 200, 15000, 30000; every packet spans 2000..9000 above them.
const HoverCase kHoverCases[] = {
    {"NodeAPacket", 1100, 5000, "Pkt ID: 4242 (MAC seq: 146)\n"},
    {"ShortForm", 3050, 5000, "Pkt ID: 17\n"},
    {"NodeBPacket", 2150, 20000, "Pkt ID: 5000 (MAC seq: 904)\n"},
    {"NodeCPacket", 4050, 35000, "Pkt ID: 74565 (MAC seq: 837)\n"},
};

class HoverTest : public AppWindowTest, public ::testing::WithParamInterface<HoverCase> {
protected:
    QPoint pixelOf(double x, double y) {
        const platform::Point p = clip().transform().toPixel({x, y});
        return {static_cast<int>(p.x), static_cast<int>(p.y)};
    }
};

TEST_P(HoverTest, LabelShowsThePacketAndEmptiesOnLeaving) {
    const HoverCase& c = GetParam();
    launchStandard();
    setWindow(0, 10000);  // below 20000: packets are tracked
    ASSERT_FALSE(view::tracking_areas.empty());
    QWidget* viewport = scroll().viewport();

    QTest::mouseMove(viewport, pixelOf(500, 12000));  // between packets
    EXPECT_EQ(delegate().pktID_label()->text(), "");
    const QRect placed(viewport->mapTo(&window(), QPoint(0, 0)), viewport->size());
    QTest::mouseMove(viewport, pixelOf(c.docX, c.docY));
    EXPECT_EQ(delegate().pktID_label()->text().toStdString(), c.label);
    redraw();  // the redraw the entry asked for keeps the label
    EXPECT_EQ(delegate().pktID_label()->text().toStdString(), c.label);
    // The two-line description does not move the timeline under the pointer.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(QRect(viewport->mapTo(&window(), QPoint(0, 0)), viewport->size()), placed);
    QTest::mouseMove(viewport, pixelOf(500, 12000));
    EXPECT_EQ(delegate().pktID_label()->text(), "");
}

INSTANTIATE_TEST_SUITE_P(Packets, HoverTest, ::testing::ValuesIn(kHoverCases), CaseName{});

// Standard output redirected into a file while alive.
class StdoutCapture {
public:
    explicit StdoutCapture(std::string path) : path_(std::move(path)) {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~StdoutCapture() { restore(); }
    std::string finish() {
        restore();
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

TEST_F(AppWindowTest, EachResizePrintsOneLine) {
    // Counted from before a fresh window is shown: its first layout is no resize.
    main_.window.reset();
    main_.delegate.reset();
    StdoutCapture out(fixture::temp_path("stdout.txt"));
    main_ = app::load_main_window();
    window().resize(1000, 600);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QTest::qWait(20);
    window().resize(900, 500);
    QTest::qWait(20);
    window().resize(1100, 700);
    QTest::qWait(20);
    EXPECT_EQ(out.finish(), "Widnow resized!\nWidnow resized!\n");
}

}  // namespace
}  // namespace apptest
