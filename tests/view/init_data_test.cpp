// Loading a log through the view: the labels, the printed range, the
// document size and the starting magnification.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/scroll_view.h"
#include "tests/support/h5_fixture.h"
#include "tests/view/view_test_support.h"

namespace {

using platform::Size;
using viewtest::DelegateCall;

// Redirects standard output into a file for its lifetime.
class StdoutCapture {
public:
    StdoutCapture() : path_(fixture::temp_path("stdout.txt")) {
        // Flushing before redirecting keeps anything printed earlier out of the captured file.
        std::fflush(stdout);
        // saved_ keeps a duplicate of the real stdout descriptor so restore() can put it back; -1
        // means stdout is not redirected.
        saved_ = ::dup(STDOUT_FILENO);
        // O_TRUNC makes each capture start empty, even though every capture reuses the same
        // temporary path.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~StdoutCapture() { restore(); }
    // Restores stdout before reading, so that buffered output is flushed into the file first;
    // output after this call is no longer captured, and the destructor's restore() then does
    // nothing.
    std::string text() {
        restore();
        std::ifstream in(path_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    void restore() {
        // Returning on -1 lets text() and the destructor both call this, while only the first call
        // restores.
        if (saved_ < 0) return;
        // Flushed while descriptor 1 still points at the file, so pending text lands in the
        // capture and not on the terminal.
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// Splits on newlines and drops them; a trailing newline adds no empty last element, and empty
// input gives an empty vector.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> r;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
}

// A node whose packets start at the given times.
fixture::NodeData node_at(const std::vector<std::uint64_t>& times) {
    // make_node sizes the node to one packet per time; only the times are then replaced, and the
    // other fields keep what make_node gave them.
    fixture::NodeData d = fixture::make_node(times.size());
    d.t = times;
    return d;
}

class InitData : public ::testing::Test {
protected:
    // Clears the process-wide packet log left by earlier tests, gives the view to the scroll view
    // that owns it, and then connects the view to that scroll view, its clip view and the
    // recording delegate.
    void SetUp() override {
        pktlog::reset_pkt_log();
        view = new view::LogTimelineView();
        scroll.setDocumentView(view);
        view->setLogTimelineScrollView(&scroll);
        view->setLogTimelineClipView(scroll.contentView());
        view->setAppDelegate(delegate);
        view->setFrameSize(kStartSize);
        // Start values that no load in these tests produces, so expectUnsized can tell whether
        // init_data wrote the range.
        view::t_min = 111;
        view::t_max = 222;
    }
    std::string write(const std::vector<std::pair<std::string, fixture::NodeData>>& nodes) {
        const std::string path = fixture::temp_path("log.h5");
        fixture::write_log(path, nodes);
        return path;
    }
    // The capture covers only init_data, so out holds exactly what the load printed; the return
    // code is passed through unchanged.
    int load(const std::string& path) {
        StdoutCapture cap;
        const int rc = view->init_data(path);
        out = cap.text();
        return rc;
    }
    // Nothing that a successful sizing sets has changed.
    void expectUnsized() {
        EXPECT_EQ(view->frameSize(), kStartSize);
        EXPECT_EQ(scroll.magnification(), 1.0);
        EXPECT_EQ(view::t_min, 111u);
        EXPECT_EQ(view::t_max, 222u);
        // A sizing prints this line, so its absence shows that no sizing ran.
        EXPECT_EQ(out.find("Setting doc width"), std::string::npos);
    }

    static constexpr Size kStartSize{640, 480};
    platform::ScrollView scroll;
    view::LogTimelineView* view = nullptr;  // owned by the scroll view
    std::shared_ptr<viewtest::RecordingDelegate> delegate =
        std::make_shared<viewtest::RecordingDelegate>();
    std::string out;
};

// line is the last printed line with its newline; width is the expected frame width, which is the
// latest time. For example, in OneNode the printed width is 900 - 5 = 895, but the frame is 900
// wide.
struct RangeRow {
    const char* name;
    std::vector<std::vector<std::uint64_t>> nodes;  // packet times per node
    std::string line;
    double width;
};

class Sizing : public InitData, public ::testing::WithParamInterface<RangeRow> {};

TEST_P(Sizing, PrintsSizesAndMagnifies) {
    const RangeRow& row = GetParam();
    std::vector<std::pair<std::string, fixture::NodeData>> nodes;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < row.nodes.size(); ++i) {
        names.push_back("node" + std::to_string(i));
        nodes.emplace_back(names.back(), node_at(row.nodes[i]));
    }
    // The names go out before the document is sized.
    std::optional<Size> size_at_labels;
    // Runs at every delegate call; recording the frame size there shows that the labels are sent
    // while the frame still has its start size.
    delegate->on_call = [&](const DelegateCall&) { size_at_labels = view->frameSize(); };
    ASSERT_EQ(load(write(nodes)), 0);
    EXPECT_EQ(size_at_labels, kStartSize);

    const auto printed = lines_of(out);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back() + "\n", row.line);
    // The sizing line must be printed exactly once.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), printed.back()), 1);
    // The height is 45500 in every row; only the width follows the data.
    EXPECT_EQ(view->frameSize(), (Size{row.width, 45500.0}));
    EXPECT_EQ(scroll.magnification(), 0.01);
    EXPECT_TRUE(view->needsDisplay());

    const auto labels = delegate->of(DelegateCall::Kind::NodeLabels);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].names, names);
    // Sending the labels is the only delegate call a load makes.
    EXPECT_EQ(delegate->calls.size(), 1u);
}

// 2^53 is where doubles stop holding every integer: the printed max 2^53 + 1 and the width 2^53 -
// 0 stay exact integers, but a frame width of 2^53 + 1 rounds to 2^53.
constexpr std::uint64_t k2To53 = 9007199254740992ull;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, Sizing,
    ::testing::Values(
        RangeRow{"OneNode", {{5, 100, 900}}, "Setting doc width to 895 (min: 5, max: 900)\n", 900},
        RangeRow{"ThreeNodes",
                 {{50, 60, 700}, {10, 400}, {30, 1200}},
                 "Setting doc width to 1190 (min: 10, max: 1200)\n",
                 1200},
        RangeRow{"NodeZeroSetsWidth",
                 {{50, 1500}, {10, 400}, {30, 1200}},
                 "Setting doc width to 1490 (min: 10, max: 1500)\n",
                 1500},
        RangeRow{"LatestZero", {{0, 0}}, "Setting doc width to 0 (min: 0, max: 0)\n", 0},
        // The width is the nearest double.
        RangeRow{"Beyond2To53",
                 {{1, k2To53 + 1}},
                 "Setting doc width to 9007199254740992 (min: 1, max: 9007199254740993)\n",
                 9007199254740992.0},
        // An empty node has no times: the range comes from the others.
        RangeRow{"EmptyNodeSkipped",
                 {{}, {20, 30}, {}},
                 "Setting doc width to 10 (min: 20, max: 30)\n",
                 30}),
    viewtest::RowName{});
// clang-format on

// Loads with no packet at all: the names still go out, a line says so, and
// nothing is sized; a redraw is still asked for so that the bands show.
struct EmptyRow {
    const char* name;
    // Names of the nodes to write; each node is written with no packets, and an empty list writes
    // no node at all.
    std::vector<std::string> groups;
};

class NoPackets : public InitData, public ::testing::WithParamInterface<EmptyRow> {};

TEST_P(NoPackets, LabelsButNoSize) {
    std::vector<std::pair<std::string, fixture::NodeData>> nodes;
    for (const auto& g : GetParam().groups) nodes.emplace_back(g, node_at({}));
    ASSERT_EQ(load(write(nodes)), 0);

    EXPECT_NE(out.find("No packets loaded: nothing to size the timeline to\n"), std::string::npos);
    expectUnsized();
    EXPECT_TRUE(view->needsDisplay());
    const auto labels = delegate->of(DelegateCall::Kind::NodeLabels);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].names, GetParam().groups);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, NoPackets,
                         ::testing::Values(EmptyRow{"NoGroup", {}},
                                           EmptyRow{"OnlyEmptyNodes", {"a", "b"}}),
                         viewtest::RowName{});
// clang-format on

TEST_F(InitData, FailedLoadChangesNothing) {
    // A missing file makes init_data return -1 and leaves every sized value, the redraw flag and
    // the delegate untouched.
    EXPECT_EQ(load(fixture::temp_path("missing.h5")), -1);
    expectUnsized();
    EXPECT_FALSE(view->needsDisplay());
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(InitData, WithoutOutletsOrDelegateStillPrints) {
    // With no scroll view and no delegate, the load still prints its line and asks for a redraw,
    // but the frame and magnification keep their start values and no delegate call is recorded.
    view->setLogTimelineScrollView(nullptr);
    view->setAppDelegate(nullptr);
    ASSERT_EQ(load(write({{"n", node_at({5, 900})}})), 0);
    EXPECT_EQ(lines_of(out).back(), "Setting doc width to 895 (min: 5, max: 900)");
    EXPECT_EQ(view->frameSize(), kStartSize);
    EXPECT_EQ(scroll.magnification(), 1.0);
    EXPECT_TRUE(view->needsDisplay());
    EXPECT_TRUE(delegate->calls.empty());
}

}  // namespace
