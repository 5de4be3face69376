// The node labels on the real window: each beside its own band at every
// window size, magnification and vertical scroll; plain text whatever the
// name holds; long names elided in a column of fixed width.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTextDocument>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "app/line_label.h"
#include "log/pkt_log.h"
#include "tests/app/app_harness.h"
#include "view/log_timeline_view.h"

namespace apptest {
namespace {

constexpr double kDocHeight = 45500;

// Where a widget's top edge lies in the window, pixels.
int topInWindow(const QWidget& w) { return w.mapTo(w.window(), QPoint(0, 0)).y(); }

class NodeLabelsTest : public AppWindowTest {
protected:
    std::array<QLabel*, 3> labels() {
        return {delegate().node_label0(), delegate().node_label1(), delegate().node_label2()};
    }

    void resizeTo(QSize size) {
        window().resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().size() == size; }, 2000));
        QTest::qWait(10);
    }

    // Bottom edge of the window onto the document at `fraction` of the
    // vertical range (0 the bottom of the document, 1 its top).
    void scrollTo(double fraction) {
        platform::Rect b = clip().bounds();
        b.y = fraction * (kDocHeight - b.height);
        clip().setBounds(b);
        QCoreApplication::processEvents();
    }

    // Slot `slot`'s band rows in the window, cut to the viewport's rows
    // (pixel y downward; empty when top >= bottom).
    std::pair<double, double> bandRowsInView(int slot) {
        const QWidget& viewport = *scroll().viewport();
        const platform::ViewTransform t = clip().transform();
        const view::BandExtent band = view::band_extent(slot);
        const double offset = topInWindow(viewport);
        const double top = std::max(t.toPixel({0, band.top}).y, 0.0) + offset;
        const double bottom =
            std::min(t.toPixel({0, band.base}).y, static_cast<double>(viewport.height())) + offset;
        return {top, bottom};
    }

    // A label is shown whole inside its column, its vertical centre within
    // its band's rows in view, left of the timeline, or hidden: always where
    // no row is in view, never where the rows in view could hold it whole.
    // Returns which labels are shown.
    std::array<bool, 3> expectBesideBands(const std::string& when) {
        std::array<bool, 3> shown{};
        const int timelineLeft = scroll().viewport()->mapTo(&window(), QPoint(0, 0)).x();
        for (int slot = 0; slot < 3; ++slot) {
            QLabel* label = labels()[slot];
            const auto [top, bottom] = bandRowsInView(slot);
            shown[slot] = label->isVisible();
            if (!(bottom - top >= 1)) {
                EXPECT_FALSE(label->isVisible()) << when << ": slot " << slot;
                continue;
            }
            if (bottom - top >= label->sizeHint().height()) {
                EXPECT_TRUE(label->isVisible()) << when << ": slot " << slot;
            }
            if (!label->isVisible()) continue;
            const double centre = topInWindow(*label) + label->height() / 2.0;
            EXPECT_GE(centre, top) << when << ": slot " << slot;
            EXPECT_LE(centre, bottom) << when << ": slot " << slot;
            const QWidget& column = *label->parentWidget();
            EXPECT_GE(label->y(), 0) << when << ": slot " << slot;
            EXPECT_LE(label->y() + label->height(), column.height()) << when << ": slot " << slot;
            EXPECT_LE(label->mapTo(&window(), QPoint(label->width(), 0)).x(), timelineLeft)
                << when << ": slot " << slot;
        }
        return shown;
    }
};

TEST_F(NodeLabelsTest, BandsSpanBaseLineToTopGridLine) {
    // The offsets 200, 15000, 30000 plus 2000 (base line) and 10500 (top
    // grid line).
    constexpr std::array<std::pair<double, double>, 3> kBands{
        {{2200, 10700}, {17000, 25500}, {32000, 40500}}};
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(view::band_extent(slot).base, kBands[slot].first) << slot;
        EXPECT_EQ(view::band_extent(slot).top, kBands[slot].second) << slot;
    }
}

struct PlaceCase {
    const char* name;
    QSize window;
    double magnification;
    double scroll;  // vertical: 0 the document's bottom in view, 1 its top
    std::array<bool, 3> shown;
    double topAt = -1;  // where set, the document y of the viewport's top edge instead
    friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }
};

// At magnification 0.01 the document is 455 pixels tall: windows taller
// than about 560 pixels show all of it, with grey above.
const PlaceCase kPlaceCases[] = {
    {"StartingSize", {1400, 520}, 0.01, 0, {true, true, true}},
    {"Wide1600x1000", {1600, 1000}, 0.01, 0, {true, true, true}},
    {"Small1000x700", {1000, 700}, 0.01, 0, {true, true, true}},
    {"Large1700x1150", {1700, 1150}, 0.01, 0, {true, true, true}},
    // The top band only partly in view: its label stays beside that part.
    {"Low1000x400AtTheBottom", {1000, 400}, 0.01, 0, {true, true, true}},
    {"Low1000x400ScrolledToTheTop", {1000, 400}, 0.01, 1, {false, true, true}},
    {"Magnified1000x700Midway", {1000, 700}, 0.02, 0.5, {true, true, true}},
    {"Magnified1000x700AtTheTop", {1000, 700}, 0.02, 1, {false, true, true}},
    {"Reduced1000x450", {1000, 450}, 0.005, 0, {true, true, true}},
    // The top band's base line and 4 rows above it at the top edge: no room
    // for its label. With 14 rows the label stands whole at the column's
    // top, and the lowest band's 13 rows at the bottom hold theirs.
    {"TopBandsBaseLineOnly1400x300", {1400, 300}, 0.01, 0, {true, true, false}, 32400},
    {"TopBandsFewRows1400x300", {1400, 300}, 0.01, 0, {true, true, true}, 33400},
};

class PlaceTest : public NodeLabelsTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceTest, EachLabelBesideItsOwnBand) {
    const PlaceCase& c = GetParam();
    launchStandard();
    resizeTo(c.window);
    scroll().setMagnification(c.magnification);
    scrollTo(c.scroll);
    if (c.topAt >= 0) {
        platform::Rect b = clip().bounds();
        b.y = c.topAt - b.height;
        clip().setBounds(b);
        QCoreApplication::processEvents();
        ASSERT_EQ(clip().bounds().y + clip().bounds().height, c.topAt);
    }
    EXPECT_EQ(expectBesideBands(c.name), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Windows, PlaceTest, ::testing::ValuesIn(kPlaceCases), CaseName{});

TEST_F(NodeLabelsTest, LabelsFollowEveryResizeScrollAndZoom) {
    launchStandard();
    expectBesideBands("after launch");
    resizeTo({1600, 1000});
    expectBesideBands("resized to 1600x1000");
    resizeTo({1000, 420});
    expectBesideBands("resized to 1000x420");
    scrollTo(1);
    expectBesideBands("scrolled to the top");
    // The wheel over a document taller than the window scrolls it.
    QWheelEvent wheel(QPointF(50, 50), scroll().viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    const double top = clip().bounds().y;
    QCoreApplication::sendEvent(scroll().viewport(), &wheel);
    QCoreApplication::processEvents();
    EXPECT_LT(clip().bounds().y, top);
    expectBesideBands("wheel");
    scroll().setMagnification(0.015);
    expectBesideBands("magnified");
    delegate().buttonPress_zoom_in();  // the span only: the rows stay
    expectBesideBands("zoomed in");
    resizeTo({1400, 520});
    expectBesideBands("back to the starting size");
}

// Draws `label` alone and gives the extent of its dark pixels.
QRect inkOf(QLabel& label) {
    const QImage image = label.grab().toImage();
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST_F(NodeLabelsTest, MarkupNamesShowLiterally) {
    // Group names in name order, so slot i holds names[i].
    const std::array<std::string, 3> names{"<b>alpha", "<font color=red>beta", "a<br>b"};
    auto nodes = standard_nodes();
    for (int i = 0; i < 3; ++i) nodes[i].first = names[i];
    ASSERT_EQ(launch(log_file("markup.h5", nodes)).count, 1);
    ASSERT_EQ(pktlog::pkt_log.n_nodes_view, 3);
    resizeTo({1400, 600});

    for (int slot = 0; slot < 3; ++slot) {
        QLabel& label = *labels()[slot];
        const QString name = QString::fromStdString(names[slot]);
        EXPECT_EQ(label.text(), name);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        ASSERT_TRUE(label.isVisible()) << slot;
        // Drawn as the characters themselves (elided in the middle where
        // they do not fit): one line, as wide as those characters in the
        // label's font, in the label's own colour (no red).
        const QString shown = dynamic_cast<app::LineLabel&>(label).shownText();
        const int advance = label.fontMetrics().horizontalAdvance(name);
        if (advance <= label.contentsRect().width()) {
            EXPECT_EQ(shown, name);
        } else {
            EXPECT_TRUE(shown.startsWith(name.left(5))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(name.right(4))) << shown.toStdString();
        }
        const QRect ink = inkOf(label);
        const int shownAdvance = label.fontMetrics().horizontalAdvance(shown);
        EXPECT_GE(ink.width(), shownAdvance - 4) << names[slot];
        EXPECT_LE(ink.width(), shownAdvance) << names[slot];
        EXPECT_LE(ink.height(), label.fontMetrics().height()) << names[slot];
        const QImage image = label.grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ASSERT_LE(c.red() - c.green(), 20) << names[slot] << " at " << x << "," << y;
            }
    }

    // Tooltips too: escaped, so that rendered as rich text they read as the
    // name, and nothing (no image) is loaded.
    delegate().setNodeLabels({"2<b>bold</b>", "<h1>big &amp; <font color=red>", "<img src=x>"});
    for (QLabel* label : labels()) {
        const QString name = label->text();
        EXPECT_EQ(label->toolTip(), Qt::convertFromPlainText(name)) << name.toStdString();
        QTextDocument rendered;
        rendered.setHtml(label->toolTip());
        EXPECT_EQ(rendered.toPlainText(), name) << name.toStdString();
        EXPECT_FALSE(label->toolTip().contains("<img")) << name.toStdString();
    }

    // The packet-ID label takes its description as plain text too.
    delegate().update_pktID(std::string("<i>Pkt</i> &amp;\n"));
    EXPECT_EQ(delegate().pktID_label()->text(), "<i>Pkt</i> &amp;\n");
    EXPECT_EQ(delegate().pktID_label()->textFormat(), Qt::PlainText);
    auto* pkt = dynamic_cast<app::LineLabel*>(delegate().pktID_label());
    ASSERT_NE(pkt, nullptr);
    EXPECT_EQ(pkt->shownText(), "<i>Pkt</i> &amp;");
}

TEST_F(NodeLabelsTest, LongNameIsElidedInTheMiddleWithItsTooltip) {
    std::string longName = "begin-";
    while (longName.size() < 151) longName += "long-";
    longName += "-end";
    ASSERT_GE(longName.size(), 155u);

    launchStandard();
    resizeTo({1000, 700});
    const int timelineWidth = scroll().width();
    const QSize minimum = window().minimumSizeHint();

    delegate().setNodeLabels({longName, "node-b", "node-c"});
    QCoreApplication::processEvents();
    auto* label = dynamic_cast<app::LineLabel*>(delegate().node_label0());
    ASSERT_NE(label, nullptr);
    const QString name = QString::fromStdString(longName);
    EXPECT_EQ(label->text(), name);  // the string as set
    EXPECT_EQ(label->toolTip(), Qt::convertFromPlainText(name));
    EXPECT_EQ(delegate().node_label1()->toolTip(), Qt::convertFromPlainText("node-b"));

    const QString shown = label->shownText();
    EXPECT_NE(shown, name);
    EXPECT_TRUE(shown.startsWith("begin-")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("-end")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_LE(inkOf(*label).right(), label->width() - 1);

    // The column keeps its width: the timeline keeps its own, and the
    // window's minimum does not grow.
    EXPECT_EQ(label->width(), 120);
    EXPECT_EQ(scroll().width(), timelineWidth);
    EXPECT_EQ(window().minimumSizeHint(), minimum);
    expectBesideBands("long name");
}

// First and last rows of dark pixels of `widget` as the window paints it.
std::pair<int, int> inkRowsInWindow(QWidget& window, QWidget& widget) {
    const QImage image = window.grab().toImage();
    const QRect r(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    int first = -1, last = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

TEST_F(NodeLabelsTest, PacketIdLabelStandsOnTheCaptionsLine) {
    launchStandard();
    for (const char* description : {"Pkt ID: 17\n", "Pkt ID: 74565 (MAC seq: 837)\n"}) {
        delegate().update_pktID(std::string(description));
        QCoreApplication::processEvents();
        // Capital letters first in both: their tops are the line's cap height.
        auto* caption = window().findChild<QWidget*>("timeLeftCaption");
        ASSERT_NE(caption, nullptr);
        const auto [captionTop, captionBottom] = inkRowsInWindow(window(), *caption);
        const auto [idTop, idBottom] = inkRowsInWindow(window(), *delegate().pktID_label());
        ASSERT_GE(captionTop, 0);
        EXPECT_EQ(idTop, captionTop) << description;
        // One line: nothing below the caption's descender ("g").
        EXPECT_LE(idBottom, captionBottom) << description;
        // Right of the zoom buttons, in the controls row.
        auto* zoomOut = window().findChild<QWidget*>("zoomOutButton");
        ASSERT_NE(zoomOut, nullptr);
        EXPECT_GT(delegate().pktID_label()->mapTo(&window(), QPoint(0, 0)).x(),
                  zoomOut->mapTo(&window(), QPoint(zoomOut->width(), 0)).x());
    }
}

}  // namespace
}  // namespace apptest
