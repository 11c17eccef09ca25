#include "canvas/CanvasRulers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace lv {
namespace {

// Five-digit labels on a 30,000-pixel canvas at 100 %: every label shown is
// whole; one that an end of the ruler would cut is left out rather than
// shown as another number.
TEST(CanvasRulers, OnlyWholeLabelsAreShown)
{
    const auto advance = [](const QString& text) { return 6.0 * text.size(); }; // 30 points for "14600"
    struct Case {
        const char* name;
        double origin; // where document y 0 lies, in ruler points
        std::vector<QString> expected;
    };
    const double length = 600;
    const std::vector<Case> cases = {
        // 14600 sits 10 points above the top: its label would run from -8 to 22.
        {"a tick just above the start", -14610, {"14700", "14800", "14900", "15000", "15100"}},
        // 15100 sits 580 points down: its label would end at 612, past the end.
        {"a tick just before the end", -14520, {"14600", "14700", "14800", "14900", "15000"}},
        {"a tick right at the start", -14598, {"14600", "14700", "14800", "14900", "15000", "15100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto labels = rulerLabels(c.origin, 1, length, advance);
        std::vector<QString> texts;
        for (const RulerLabel& label : labels) {
            texts.push_back(label.text);
            EXPECT_GE(label.start, 0);
            EXPECT_LE(label.end, length);
            EXPECT_EQ(label.start, label.tick + 2);
        }
        EXPECT_EQ(texts, c.expected);
    }
    EXPECT_TRUE(rulerLabels(0, 0, length, advance).empty());
}

} // namespace
} // namespace lv
