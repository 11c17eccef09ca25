#include "session/Tracked.h"
#include "ui/widgets/ValueRow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lv::ui {
namespace {

TEST(NumericScrub, ChangesFromTheStartValueRoundedThenClamped)
{
    struct Case {
        ScrubRule rule;
        double start, dx, expected;
    };
    const std::vector<Case> cases = {
        {{1, -30000, 30000, 1}, 10.37, 5, 15},
        {{1, -30000, 30000, 1}, 10.37, 0, 10}, // the step applies at the starting point too
        {{0.01, 0.01, 1, 0}, 0.5, 100, 1},
        {{0.01, 0.01, 1, 0}, 0.5, -200, 0.01},
        {{1, 1, 12, 5}, 11.9, 0, 10},
        {{1, 1, 12, 5}, 13, 0, 12}, // rounds to 15, then the clamp
        {{1, -10, 10, 1}, -2.5, 0, -3},  // halves away from zero
        {{0.5, 1, 100, 0}, 50, -30, 35},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(scrubbedValue(c.rule, c.start, c.dx), c.expected) << c.start << " + " << c.dx;
}

TEST(ValueRow, TypedNumbersAreFiniteNumbersOfTheLocale)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        const char* text;
        const QLocale& locale;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {"12", english, 12},       {" 1,000 ", english, 1000}, {"2.5", english, 2.5},  {"-7", english, -7},
        {"2,5", german, 2.5},      {"nan", english, {}},       {"inf", english, {}},   {"-inf", english, {}},
        {"1.2.3", english, {}},    {"12a", english, {}},       {"", english, {}},      {"1e400", english, {}},
        {"%", english, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseTypedNumber(c.text, c.locale), c.expected) << c.text;
}

// A session value with a record of what the row did to it.
struct Bound {
    Tracked<double> value{50};
    std::vector<std::string> log;

    ValueBinding binding()
    {
        return {[this] { return value.get(); },
                [this](double v) {
                    log.push_back("write " + std::to_string(std::lround(v)));
                    value.set(v);
                },
                [this] { log.push_back("begin"); }, [this] { log.push_back("end"); }, {&value.changed()}};
    }
};

void sendRowMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    const QPointF global = widget->mapToGlobal(QPointF(at));
    QMouseEvent event(type, QPointF(at), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

struct RowFixture : ::testing::Test {
    RowFixture() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~RowFixture() override { QLocale::setDefault(QLocale::c()); }

    Bound bound;
    ValueRow row{{.title = "Opacity", .low = 1, .high = 100, .sensitivity = 0.5, .unit = "%"}};

    void SetUp() override
    {
        row.bind(bound.binding());
        row.show();
        QApplication::setActiveWindow(&row);
    }
};

TEST_F(RowFixture, AScrubIsOneInteractionAndAPressAloneIsNone)
{
    QLabel* label = row.label();
    sendRowMouse(label, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    sendRowMouse(label, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
    EXPECT_TRUE(bound.log.empty()) << "a press without movement writes nothing";

    sendRowMouse(label, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    for (int x : {15, 25, 45}) sendRowMouse(label, QEvent::MouseMove, {x, 9}, Qt::LeftButton);
    sendRowMouse(label, QEvent::MouseButtonRelease, {45, 9}, Qt::NoButton);
    EXPECT_EQ(bound.log, (std::vector<std::string>{"begin", "write 55", "write 60", "write 70", "end"}));
    EXPECT_EQ(row.slider()->value(), 70);
    EXPECT_EQ(row.field()->text(), "70");
}

TEST_F(RowFixture, ASliderDragIsOneInteraction)
{
    QSlider* slider = row.slider();
    sendRowMouse(slider, QEvent::MouseButtonPress, slider->rect().center(), Qt::LeftButton);
    slider->setValue(60); // what the drag moves
    slider->setValue(65);
    sendRowMouse(slider, QEvent::MouseButtonRelease, slider->rect().center(), Qt::NoButton);
    EXPECT_EQ(bound.log.front(), "begin");
    EXPECT_EQ(bound.log.back(), "end");
    EXPECT_EQ(std::count(bound.log.begin(), bound.log.end(), "begin"), 1);
    EXPECT_EQ(bound.value.get(), 65);
}

// A range below zero: the slider spans all of it unless told to end sooner.
TEST(ValueRow, TheSliderSpansARangeBelowZero)
{
    double value = 0;
    for (const auto& [sliderHigh, end] : {std::pair{std::optional<double>{}, 3.0}, std::pair{std::optional(1.0), 1.0}}) {
        ValueRow row({.title = "Exposure", .low = -3, .high = 3, .decimals = 2, .sliderHigh = sliderHigh});
        row.bind({[&] { return value; }, [&](double v) { value = v; }});
        QTest::keyClick(row.slider(), Qt::Key_End);
        EXPECT_DOUBLE_EQ(value, end);
        QTest::keyClick(row.slider(), Qt::Key_Home);
        EXPECT_DOUBLE_EQ(value, -3);
    }
}

TEST_F(RowFixture, TypedNumbersAreCheckedThenClampedAndRounded)
{
    struct Case {
        const char* typed;
        double stored; // the value afterwards
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"37", 37, "37"}, {"250", 100, "100"}, {"0", 1, "1"},      {"nan", 1, "1"},
        {"inf", 1, "1"},  {"12a", 1, "1"},     {"1.2.3", 1, "1"}, {"42.6", 43, "43"},
    };
    QLineEdit* field = row.field();
    field->setFocus();
    for (const Case& c : cases) {
        bound.log.clear();
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(bound.value.get(), c.stored) << c.typed;
        EXPECT_EQ(field->text(), c.shown) << c.typed;
        const bool wrote = !bound.log.empty();
        if (wrote) {
            EXPECT_EQ(bound.log.size(), 3u) << c.typed << ": one interaction";
        }
    }
}

TEST_F(RowFixture, ShowingAChangedValueWritesNothingBack)
{
    bound.value.set(20);
    QApplication::processEvents();
    EXPECT_EQ(row.slider()->value(), 20);
    EXPECT_EQ(row.field()->text(), "20");
    EXPECT_TRUE(bound.log.empty());

    // Rebinding to another value (another tab) shows it and keeps the field's focus.
    row.field()->setFocus();
    Bound other;
    other.value.set(80);
    row.bind(other.binding());
    EXPECT_EQ(row.field()->text(), "80");
    EXPECT_TRUE(row.field()->hasFocus());
    EXPECT_TRUE(other.log.empty());
}

TEST_F(RowFixture, ArrowsStepWithinTheRange)
{
    row.field()->setFocus();
    QTest::keyClick(row.field(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(bound.value.get(), 60);
    bound.value.set(99);
    QApplication::processEvents();
    QTest::keyClick(row.field(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(bound.value.get(), 100);
}

} // namespace
} // namespace lv::ui
