#include "ui/widgets/SliderClickToJump.h"

#include "ui/widgets/ValueRow.h"

#include <QApplication>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace lv::ui {
namespace {

struct SliderFixture : ::testing::Test {
    SliderFixture() { installSliderClickToJump(*qApp); }

    static std::unique_ptr<QSlider> slider(int low, int high, int value,
                                           Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        auto made = std::make_unique<QSlider>(Qt::Horizontal);
        made->setRange(low, high);
        made->setValue(value);
        made->setLayoutDirection(direction);
        made->setFixedSize(300, 24);
        made->show();
        return made;
    }

    // The knob's span at the slider's middle height, found the way a click would.
    static std::pair<int, int> knob(const QSlider& s)
    {
        int first = -1, last = -1;
        for (int x = 0; x < s.width(); ++x)
            if (!sliderJumpsOnClick(s, QPointF(x + 0.5, s.height() / 2.0))) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
};

TEST_F(SliderFixture, AClickOnTheTrackPutsTheKnobThere)
{
    auto s = slider(0, 200, 0);
    const auto [first, last] = knob(*s);
    ASSERT_EQ(first, 0) << "the knob of a slider at its minimum sits at the left end";
    const int knobWidth = last - first + 1;
    const double usable = s->width() - knobWidth;
    const int y = s->height() / 2;

    QTest::mouseClick(s.get(), Qt::LeftButton, {}, QPoint(int(knobWidth / 2.0 + usable * 0.25), y));
    EXPECT_NEAR(s->value(), 50, 1);
    QTest::mouseClick(s.get(), Qt::LeftButton, {}, QPoint(s->width() - 1, y));
    EXPECT_EQ(s->value(), 200);
    QTest::mouseClick(s.get(), Qt::LeftButton, {}, QPoint(1, y));
    EXPECT_EQ(s->value(), 0) << "left of the track's start";

    // A press on the knob drags from where it is; a jump keeps dragging too.
    s->setValue(100);
    const auto [from, to] = knob(*s);
    QTest::mouseClick(s.get(), Qt::LeftButton, {}, QPoint(from + 1, y));
    EXPECT_EQ(s->value(), 100);
    QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(int(knobWidth / 2.0 + usable * 0.25), y));
    EXPECT_NEAR(s->value(), 50, 1);
    QTest::mouseMove(s.get(), QPoint(int(knobWidth / 2.0 + usable * 0.75), y));
    EXPECT_NEAR(s->value(), 150, 1);
    QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(int(knobWidth / 2.0 + usable * 0.75), y));
    EXPECT_FALSE(s->isSliderDown());

    // Right to left: the maximum is at the left.
    auto rtl = slider(0, 200, 100, Qt::RightToLeft);
    QTest::mouseClick(rtl.get(), Qt::LeftButton, {}, QPoint(2, y));
    EXPECT_GE(rtl->value(), 195);
}

TEST_F(SliderFixture, SlidersThatCannotJumpAreLeftAlone)
{
    auto vertical = std::make_unique<QSlider>(Qt::Vertical);
    vertical->setRange(0, 100);
    vertical->setFixedSize(24, 300);
    auto disabled = slider(0, 100, 0);
    disabled->setEnabled(false);
    auto empty = slider(5, 5, 5);
    for (QSlider* s : {vertical.get(), disabled.get(), empty.get()})
        for (int at = 0; at < 300; at += 7)
            EXPECT_FALSE(sliderJumpsOnClick(*s, s->orientation() == Qt::Vertical ? QPointF(12, at) : QPointF(at, 12)));
    QTest::mouseClick(disabled.get(), Qt::LeftButton, {}, QPoint(250, 12));
    EXPECT_EQ(disabled->value(), 0);
}

TEST_F(SliderFixture, AJumpAndItsDragAreOneInteractionOfAValueRow)
{
    double value = 0;
    int begins = 0, ends = 0, writesOutside = 0;
    bool inside = false;
    ValueRow row({.title = "Opacity", .low = 0, .high = 100});
    row.bind({[&] { return value; },
              [&](double v) {
                  value = v;
                  if (!inside) ++writesOutside;
              },
              [&] { ++begins, inside = true; }, [&] { ++ends, inside = false; }});
    row.show();
    QSlider* s = row.slider();
    const QPoint far(s->width() - 4, s->height() / 2);
    QTest::mousePress(s, Qt::LeftButton, {}, far);
    EXPECT_GT(value, 90);
    QTest::mouseMove(s, QPoint(s->width() / 2, s->height() / 2));
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->width() / 2, s->height() / 2));
    EXPECT_NEAR(value, 50, 3);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(writesOutside, 0);
}

} // namespace
} // namespace lv::ui
