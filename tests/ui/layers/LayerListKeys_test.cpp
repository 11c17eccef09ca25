#include "ui/layers/LayerListKeys.h"

#include "paint/PaintState.h"
#include "paint/PaintTools.h"

#include "support/LayerCommandFixture.h"

#include <gtest/gtest.h>

namespace lv::test {
namespace {

class LayerListKeysTest : public LayerCommandTest {};

TEST_F(LayerListKeysTest, OnlyOneAsciiDigitSetsTheBrushOpacity)
{
    struct Case {
        const char* characters;
        bool taken;
        double opacity; // the brush's opacity afterwards
    };
    const Case cases[] = {
        {"5", true, 0.5},
        {"0", true, 1.0},
        {"12", false, 1.0},          // an input method's two characters
        {"-5", false, 1.0},          // a sign is no digit
        {"\xd9\xa5", false, 1.0},    // ARABIC-INDIC DIGIT FIVE
        {"\xef\xbc\x95", false, 1.0} // FULLWIDTH DIGIT FIVE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        open({pixelLayer("a")});
        session.target.tool.set(NavigationTool::brush);
        BrushSettings settings = paintState(session).brushSettings.get();
        settings.opacity = 1.0;
        setBrushSettings(session, settings);
        paintState(session).pendingOpacityDigit.set(std::nullopt);
        CanvasKeyEvent key;
        key.characters = c.characters;
        EXPECT_EQ(ui::handleLayerListKey(session, key, 100.0), c.taken);
        EXPECT_DOUBLE_EQ(paintState(session).brushSettings.get().opacity, c.opacity);
    }
}

} // namespace
} // namespace lv::test
