// The two time-window fields: typed entries move the window; the fields show
// the window after every redraw, also past 2^31.
#include <QLineEdit>
#include <QTest>

#include "app/bound_text.h"
#include "tests/app/app_harness.h"

namespace apptest {
namespace {

enum class Field { Left, Span };

struct EntryCase {
    const char* name;
    Field field;
    const char* typed;
    bool accepted;      // a redraw is requested
    double left, span;  // bounds after the entry (start: 1000, 800)
    const char* leftShown;
    const char* spanShown;  // after the redraw, or still the typed text
    friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
};

const EntryCase kEntryCases[] = {
    {"LeftMoves", Field::Left, "5000", true, 5000, 800, "5000", "800"},
    {"LeftPast2to31", Field::Left, "5000000000", true, 5e9, 800, "5000000000", "800"},
    // The clip view keeps the window inside the document.
    {"LeftNegative", Field::Left, "-300", true, 0, 800, "0", "800"},
    {"LeftNotANumber", Field::Left, "abc", true, 0, 800, "0", "800"},
    {"SpanSet", Field::Span, "2500", true, 1000, 2500, "1000", "2500"},
    {"SpanOne", Field::Span, "1", true, 1000, 1, "1000", "1"},
    {"SpanPast2to31", Field::Span, "3000000000", true, 1000, 3e9, "1000", "3000000000"},
    // The entry saturates at 2^63 - 1, which is 2^63 as a double; wider than the
    // document, so the window starts at 0.
    {"SpanPast2to63", Field::Span, "9223372036854775808", true, 0, 0x1p63, "0",
     "9223372036854775807"},
    {"SpanZeroIgnored", Field::Span, "0", false, 1000, 800, "1000", "0"},
    {"SpanNegativeIgnored", Field::Span, "-5", false, 1000, 800, "1000", "-5"},
    {"SpanEmptyIgnored", Field::Span, "", false, 1000, 800, "1000", ""},
    {"SpanNotANumberIgnored", Field::Span, "abc", false, 1000, 800, "1000", "abc"},
};

class FieldEntryTest : public AppWindowTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(FieldEntryTest, MovesTheWindowOrChangesNothing) {
    const EntryCase& c = GetParam();
    launchStandard();
    setWindow(1000, 800);
    const platform::Rect start = clip().bounds();
    ASSERT_EQ(leftText(), "1000");
    ASSERT_EQ(spanText(), "800");

    QLineEdit* f = c.field == Field::Left ? delegate().timeTextLeft() : delegate().timeTextSpan();
    f->clear();
    QTest::keyClicks(f, c.typed);
    QTest::keyClick(f, Qt::Key_Return);

    const platform::Rect b = clip().bounds();
    EXPECT_EQ(b.x, c.left);
    EXPECT_EQ(b.width, c.span);
    EXPECT_EQ(b.y, start.y);
    EXPECT_EQ(b.height, start.height);
    EXPECT_EQ(timeline().needsDisplay(), c.accepted);

    QTest::qWait(20);  // the requested redraw, if any
    EXPECT_EQ(leftText(), c.leftShown);
    EXPECT_EQ(spanText(), c.spanShown);
}

INSTANTIATE_TEST_SUITE_P(Entries, FieldEntryTest, ::testing::ValuesIn(kEntryCases), CaseName{});

TEST_F(AppWindowTest, EachEntryKeepsTheOtherComponent) {
    launchStandard();
    setWindow(1000, 800);
    for (auto [field, text] : {std::pair{delegate().timeTextLeft(), "7000"},
                               std::pair{delegate().timeTextSpan(), "300"}}) {
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_EQ(clip().bounds().x, 7000);
    EXPECT_EQ(clip().bounds().width, 300);
}

struct ShownCase {
    double bound;
    const char* shown;
};

// Truncation toward zero into a signed 64-bit integer; saturation where a
// double lies outside it.
const ShownCase kShownCases[] = {
    {12.9, "12"},
    {99.99999999999999, "99"},
    {-0.5, "0"},
    {-1.5, "-1"},
    {2147483648.5, "2147483648"},
    {1e10, "10000000000"},
    {0x1p63 - 1024, "9223372036854774784"},  // the last double below 2^63
    {0x1p63, "9223372036854775807"},
    {1e19, "9223372036854775807"},
    {-0x1p63, "-9223372036854775808"},
    {-1e19, "-9223372036854775808"},
    {std::numeric_limits<double>::quiet_NaN(), "0"},
    {std::numeric_limits<double>::infinity(), "9223372036854775807"},
};

class BoundTextTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(BoundTextTest, TruncatesTowardZero) {
    EXPECT_EQ(app::bound_text(GetParam().bound), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Bounds, BoundTextTest, ::testing::ValuesIn(kShownCases));

}  // namespace
}  // namespace apptest
