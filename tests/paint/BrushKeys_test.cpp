// The brush keys: size and hardness steps, opacity digits, and the clone
// source's offset and marker.

#include "paint/PaintTools.h"

#include "layers/LayerSelection.h"
#include "paint/PaintState.h"
#include "paint/PaintStrokes.h"
#include "support/LayerCommandFixture.h"
#include "support/PaintStrokes.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::pixelLayer;

class BrushKeys : public test::LayerCommandTest {
protected:
    void SetUp() override
    {
        open({pixelLayer("A"), pixelLayer("B"), pixelLayer("C")});
        select({"A"});
        session.target.tool.set(NavigationTool::brush);
    }
    BrushSettings brush() const { return paintState(session).brushSettings.get(); }
    void setBrush(double diameter, double hardness)
    {
        BrushSettings s = brush();
        s.diameter = diameter;
        s.hardness = hardness;
        setBrushSettings(session, s);
    }
};

TEST_F(BrushKeys, SizeStepsByOnePixelOrAboutAFifth)
{
    struct Case {
        double from;
        bool up;
        double to;
    };
    const Case cases[] = {{4, true, 5},     {12, true, 14},   {100, true, 120}, {120, true, 144}, {144, true, 173},
                          {2000, true, 2000}, {120, false, 100}, {2, false, 1},   {1, false, 1},    {1, true, 2}};
    for (const Case& c : cases) {
        setBrush(c.from, 1);
        stepBrushSize(session, c.up);
        EXPECT_EQ(brush().diameter, c.to) << c.from << (c.up ? " up" : " down");
    }
}

TEST_F(BrushKeys, HardnessStepsToTheNextQuarter)
{
    struct Case {
        double from;
        bool up;
        double to;
    };
    const Case cases[] = {{1, true, 1},         {0, false, 0},         {0.6, true, 0.75},  {0.6, false, 0.5},
                          {0.7498, true, 1},    {0.2502, false, 0},    {0.2505, false, 0.25}, {0.25, true, 0.5}};
    for (const Case& c : cases) {
        setBrush(40, c.from);
        stepBrushHardness(session, c.up);
        EXPECT_DOUBLE_EQ(brush().hardness, c.to) << c.from << (c.up ? " up" : " down");
    }
}

TEST_F(BrushKeys, DigitsSetTensOrTwoDigitPercentages)
{
    struct Case {
        std::vector<std::pair<int, double>> keys; // digit, time
        double opacity;
    };
    const Case cases[] = {
        {{{5, 0}}, 0.5},           {{{5, 0}, {5, 0.3}}, 0.55}, {{{0, 0}}, 1},          {{{0, 0}, {5, 0.2}}, 0.05},
        {{{0, 0}, {0, 0.2}}, 0.01}, {{{1, 0}, {0, 0.5}}, 0.1},  {{{1, 0}, {0, 0.7}}, 1}, {{{5, 0}, {5, 0.3}, {3, 0.4}}, 0.3},
    };
    for (const Case& c : cases) {
        paintState(session).pendingOpacityDigit.set(std::nullopt);
        for (const auto& [digit, time] : c.keys) applyOpacityDigit(session, digit, time);
        EXPECT_DOUBLE_EQ(brush().opacity, c.opacity);
    }
}

TEST_F(BrushKeys, DigitsGoToTheToolsOpacityAndAreIgnoredWhilePainting)
{
    session.target.tool.set(NavigationTool::gradient);
    applyOpacityDigit(session, 3, 0);
    EXPECT_DOUBLE_EQ(paintState(session).gradientSettings->opacity, 0.3);

    session.target.tool.set(NavigationTool::move);
    select({"A", "B", "C"});
    applyOpacityDigit(session, 3, 10);
    for (const char* name : {"A", "B", "C"}) EXPECT_DOUBLE_EQ(layer(name).opacity, 0.3);
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Layer Opacity"});

    session.target.tool.set(NavigationTool::crop);
    EXPECT_FALSE(toolAcceptsOpacityDigits(session));
    session.target.tool.set(NavigationTool::brush);
    paintState(session).brushStroke.set(test::makeTestStroke());
    const double before = brush().opacity;
    applyOpacityDigit(session, 7, 20);
    stepBrushSize(session, true);
    EXPECT_EQ(brush().opacity, before);
}

TEST_F(BrushKeys, TheCloneOffsetIsWholePixelsFromTheSourceToTheStrokesStart)
{
    setCloneSource(session, {100, 100});
    EXPECT_EQ(cloneOffsetForStroke(session, {40.5, 60.5}), (gfx::Point{60, 40}));
    setCloneSource(session, {10, 10});
    EXPECT_EQ(cloneOffsetForStroke(session, {20.5, 20.5}), (gfx::Point{-11, -11}));
    // Before the first stroke after a new source the marker stays on it.
    EXPECT_EQ(cloneSourcePoint(session, {70, 70}), (gfx::Point{10, 10}));
}

} // namespace
} // namespace lv
