// Fill on a text layer: untouched text without a selection is recoloured and
// stays text; with a selection the pixels are filled.

#include "paint/PaintState.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionPixels.h"
#include "support/CoroutineHelpers.h"
#include "support/SessionFixtures.h"
#include "text/TextDrafts.h"
#include "text/TextRendering.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace lv {
namespace {

ImageLayer fillableTextLayer()
{
    LayerTextStyle style;
    style.content = "Fill";
    style.fontSize = 40;
    const gfx::ImageRef image = *renderTextImage(style);
    ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{image, image, "Text", nullptr}, 4, 4);
    layer.text = LayerText{style, image};
    return layer;
}

TEST(SelectionFillOnText, UntouchedTextIsRecolouredAndSelectedTextIsFilledAsPixels)
{
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "with a selection" : "without a selection");
        test::SessionFixture f;
        f.open({fillableTextLayer()});
        if (selected)
            setSelection(f.s(), DocumentSelection{[] {
                             gfx::Path p;
                             p.addRect(gfx::Rect(4, 4, 10, 10));
                             return p;
                         }(), false, 0},
                         "Rectangular Marquee");
        auto started = test::start(fillSelection(f.s(), true));
        for (int i = 0; i < 20000 && !started.done(); ++i) {
            drainMainThreadQueue();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(started.done());
        ASSERT_FALSE(f.undoNames().empty());
        EXPECT_EQ(f.undoNames().back(), selected ? "Fill" : "Fill Text");
        EXPECT_EQ(isEditableTextLayer(f.layer(0)), !selected);
    }
}

} // namespace
} // namespace lv
