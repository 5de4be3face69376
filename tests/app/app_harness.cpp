/*
 * Builds packet logs for tests, writes them to temporary files and drives the real main window.
 * Each AppWindowTest starts from an emptied packet store and a newly loaded, shown window, and
 * empties the store again after the window and delegate are gone. A launch answers its open dialog
 * from a timer, since the dialog blocks inside the launch call; setWindow then moves the clip
 * view's time window and repaints.
 */
#include "tests/app/app_harness.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "log/pkt_log.h"

namespace apptest {

// Every column gets one entry per packet, so all stay the same length; only t, w and id come from
// the packet.
fixture::NodeData node_of(const std::vector<Pkt>& pkts) {
    fixture::NodeData d;
    for (const Pkt& p : pkts) {
        d.t.push_back(p.t);
        d.w.push_back(p.w);
        d.y0.push_back(2000);
        d.y1.push_back(9000);
        d.c.push_back(0xFF3366CCu);
        d.id.push_back(p.id);
    }
    return d;
}

std::vector<std::pair<std::string, fixture::NodeData>> standard_nodes() {
    return {
        {"node-a", node_of({{1000, 200, 4242}, {3000, 100, 17}, {10'000'000'000ULL, 10, 1}})},
        {"node-b", node_of({{2000, 300, 5000}, {6000, 50, 8191}})},
        {"node-c", node_of({{4000, 100, 74565}})},
    };
}

std::string log_file(const std::string& file_name,
                     const std::vector<std::pair<std::string, fixture::NodeData>>& nodes) {
    const std::string path = fixture::temp_path(file_name);
    fixture::write_log(path, nodes);
    return path;
}

void AppWindowTest::SetUp() {
    // One process runs every test: each gets a fresh store and window.
    pktlog::reset_pkt_log();
    main_ = app::load_main_window();
    main_.window->resize(1000, 600);
    main_.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.window.get()));
}

void AppWindowTest::TearDown() {
    main_.window.reset();
    main_.delegate.reset();
    pktlog::reset_pkt_log();
}

DialogSeen AppWindowTest::launch(const std::optional<std::string>& path) {
    DialogSeen seen;
    QTimer answer;
    answer.setInterval(10);
    // Fires from inside the dialog's own event loop, every 10 ms, until a visible file dialog is
    // the active modal widget.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        if (++seen.count > 1) {
            dialog->reject();  // a second dialog would be a fault: end it
            return;
        }
        seen.mode = dialog->fileMode();
        seen.nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
        seen.nameFilters = dialog->nameFilters();
        // No path given: the dialog is cancelled, as a user would.
        if (!path) {
            dialog->reject();
            return;
        }
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        // Without the name field nothing can be typed, so the dialog is rejected rather than left
        // open, which would never let the launch return.
        if (!edit) {
            dialog->reject();
            return;
        }
        edit->setText(QString::fromStdString(*path));
        // Return accepts the typed path and closes the dialog, so applicationDidFinishLaunching
        // can go on to load the file.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    answer.start();
    delegate().applicationDidFinishLaunching();
    answer.stop();
    return seen;
}

void AppWindowTest::launchStandard() {
    const DialogSeen seen = launch(log_file("standard.h5", standard_nodes()));
    ASSERT_EQ(seen.count, 1);
    ASSERT_EQ(pktlog::pkt_log.n_nodes_view, 3);
}

void AppWindowTest::redraw() { scroll().viewport()->repaint(); }

// Only x and width change; the clip view may still adjust them when it takes the bounds.
void AppWindowTest::setWindow(double left, double span) {
    platform::Rect b = clip().bounds();
    b.x = left;
    b.width = span;
    clip().setBounds(b);
    redraw();
}

}  // namespace apptest
