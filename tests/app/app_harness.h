#pragma once
// The real window, built from its interface description, for end-to-end tests
// under the offscreen platform.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "tests/support/h5_fixture.h"

namespace apptest {

struct Pkt {
    std::uint64_t t;
    std::uint16_t w;
    std::uint64_t id;
};

// One node group; every packet spans 2000..9000 above its band's offset.
fixture::NodeData node_of(const std::vector<Pkt>& pkts);

// Three nodes; node-a's last packet at 10^10 makes the document that wide,
// room for time windows far past 2^31.
std::vector<std::pair<std::string, fixture::NodeData>> standard_nodes();

// Writes the nodes to a fresh temp file and returns its path.
std::string log_file(const std::string& file_name,
                     const std::vector<std::pair<std::string, fixture::NodeData>>& nodes);

// What the launch's open dialog looked like.
struct DialogSeen {
    int count = 0;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool nonNative = false;
    QStringList nameFilters;
};

// Names a parameterised case after its row's `name`.
struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& row) const {
        return row.param.name;
    }
};

class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs launch; its open dialog is answered with `path`, or cancelled.
    DialogSeen launch(const std::optional<std::string>& path);
    // Launch with the standard log.
    void launchStandard();

    // Paints the timeline now (a redraw ends with the fields rewritten).
    void redraw();

    app::AppDelegate& delegate() { return *main_.delegate; }
    QMainWindow& window() { return *main_.window; }
    platform::ScrollView& scroll() { return *delegate().logTimelineScrollView(); }
    platform::ClipView& clip() { return *delegate().logTimelineClipView(); }
    view::LogTimelineView& timeline() { return *delegate().logTimelineView(); }

    // Keeps origin y and height, sets the left edge and span, and redraws.
    void setWindow(double left, double span);

    std::string leftText() { return delegate().timeTextLeft()->text().toStdString(); }
    std::string spanText() { return delegate().timeTextSpan()->text().toStdString(); }

    app::MainWindow main_;
};

}  // namespace apptest
