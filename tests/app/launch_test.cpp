// Launch: the open dialog, the load it leads to, the node labels and the
// time-window fields after the first redraw.
#include <QApplication>
#include <QTest>
#include <array>
#include <fstream>

#include "app/bound_text.h"
#include "log/pkt_log.h"
#include "platform/responder.h"
#include "tests/app/app_harness.h"

namespace apptest {
namespace {

enum class Answer { Nodes1, Nodes2, Nodes3, NotALog, Cancel };

struct LaunchCase {
    const char* name;
    Answer answer;
    int nodesDrawn;
    std::array<const char*, 3> labels;  // node_label0..2
    bool sized;                         // document sized to the log, magnification 0.01
    const char* spanShown;              // after the first redraw, for an 842-pixel viewport
    friend void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }
};

constexpr const char* kUnset = "(no node)";  // the description's text

const LaunchCase kLaunchCases[] = {
    {"OneNode", Answer::Nodes1, 1, {"node-a", kUnset, kUnset}, true, "84200"},
    {"TwoNodes", Answer::Nodes2, 2, {"node-a", "node-b", kUnset}, true, "84200"},
    {"ThreeNodes", Answer::Nodes3, 3, {"node-a", "node-b", "node-c"}, true, "84200"},
    {"NotALog", Answer::NotALog, 0, {kUnset, kUnset, kUnset}, false, "842"},
    {"Cancelled", Answer::Cancel, 0, {kUnset, kUnset, kUnset}, false, "842"},
};

class LaunchTest : public AppWindowTest, public ::testing::WithParamInterface<LaunchCase> {
protected:
    std::optional<std::string> answerPath(Answer a) {
        auto nodes = standard_nodes();
        switch (a) {
            case Answer::Nodes1:
                nodes.resize(1);
                break;
            case Answer::Nodes2:
                nodes.resize(2);
                break;
            case Answer::Nodes3:
                break;
            case Answer::NotALog: {
                const std::string path = fixture::temp_path("not-a-log.txt");
                std::ofstream(path) << "just text\n";
                return path;
            }
            case Answer::Cancel:
                return std::nullopt;
        }
        return log_file("launch.h5", nodes);
    }
};

TEST_P(LaunchTest, DialogThenLoadLabelsAndFields) {
    const LaunchCase& c = GetParam();
    const DialogSeen seen = launch(answerPath(c.answer));

    // One dialog for one existing file: files only, any name, Qt's own.
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.mode, QFileDialog::ExistingFile);
    EXPECT_TRUE(seen.nonNative);
    EXPECT_EQ(seen.nameFilters, QStringList{"All Files (*)"});  // Qt's default: no filter

    // Steps before the dialog stand whatever the answer.
    EXPECT_EQ(timeline().appDelegate().get(), &delegate());
    EXPECT_EQ(platform::nextResponder(&window()), &delegate());

    EXPECT_EQ(pktlog::pkt_log.n_nodes_view, c.nodesDrawn);
    EXPECT_EQ(delegate().node_label0()->text().toStdString(), c.labels[0]);
    EXPECT_EQ(delegate().node_label1()->text().toStdString(), c.labels[1]);
    EXPECT_EQ(delegate().node_label2()->text().toStdString(), c.labels[2]);

    const platform::Size frame = timeline().frameSize();
    if (c.sized) {
        EXPECT_EQ(frame, (platform::Size{1e10, 45500}));
        EXPECT_EQ(scroll().magnification(), 0.01);
    } else {
        EXPECT_EQ(frame, (platform::Size{100000, 45500}));  // as the description gives it
        EXPECT_EQ(scroll().magnification(), 1.0);
    }

    // The first redraw writes both fields: left edge 0, span = viewport / scale.
    redraw();
    EXPECT_EQ(leftText(), "0");
    EXPECT_EQ(spanText(), c.spanShown) << "viewport " << scroll().viewport()->width() << " px";
    EXPECT_EQ(spanText(), app::bound_text(clip().bounds().width));

    // No second dialog follows.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Answers, LaunchTest, ::testing::ValuesIn(kLaunchCases), CaseName{});

TEST_F(AppWindowTest, SetNodeLabelsTakesAtMostThreeNamesAndIgnoresNone) {
    delegate().setNodeLabels({});
    EXPECT_EQ(delegate().node_label0()->text(), kUnset);
    delegate().setNodeLabels({"n0", "n1", "n2", "n3"});
    EXPECT_EQ(delegate().node_label0()->text(), "n0");
    EXPECT_EQ(delegate().node_label1()->text(), "n1");
    EXPECT_EQ(delegate().node_label2()->text(), "n2");
}

}  // namespace
}  // namespace apptest
