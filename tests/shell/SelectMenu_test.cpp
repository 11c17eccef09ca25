// The Select menu's loads of a layer's pixels and a mask's black areas: a
// load that makes a selection is silent, one that finds nothing to load
// beeps, and the mask load says nothing at all without a mask to read.
#include "MenuWindowFixture.h"
#include "selection/SelectionTestSupport.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

ImageLayer layerOfAlpha(const std::string& name, uint8_t alpha)
{
    ImageLayer layer = test::makeLayer(name);
    auto bitmap = gfx::Bitmap::make(10, 10, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) bitmap->row(y)[4 * x + 3] = alpha;
    layer.asset->image = std::move(*bitmap).intoImage();
    layer.transform.size = {10, 10};
    return layer;
}

ImageLayer withMask(ImageLayer layer, uint8_t gray)
{
    auto bitmap = gfx::Bitmap::make(10, 10, gfx::PixelFormat::gray8);
    for (int y = 0; y < 10; ++y) std::fill_n(bitmap->row(y), 10, gray);
    layer.mask = LayerMask{};
    layer.mask->asset = ImportedImage{std::move(*bitmap).intoImage(), nullptr, "Layer Mask", nullptr};
    return layer;
}

TEST(SelectMenu, LoadsBeepOnlyWhenThereIsNothingToLoad)
{
    const struct Case {
        const char* name;
        QString item;
        ImageLayer layer;
        bool busy;
        bool beeps;
        const char* undoName; // the step the load recorded, none when it made no selection
    } cases[] = {
        {"opaque pixels", "Layer's Pixels", layerOfAlpha("Opaque", 255), false, false, "Load Layer Selection"},
        {"faint pixels only", "Layer's Pixels", layerOfAlpha("Faint", 100), false, true, nullptr},
        {"a folder", "Layer's Pixels", test::makeFolder("Folder"), false, true, nullptr},
        {"pixels while editing is blocked", "Layer's Pixels", layerOfAlpha("Opaque", 255), true, true, nullptr},
        {"a black mask", "Mask's Black Areas", withMask(layerOfAlpha("Masked", 255), 0), false, false,
         "Load Mask Selection"},
        {"a white mask", "Mask's Black Areas", withMask(layerOfAlpha("Masked", 255), 255), false, true, nullptr},
        {"no mask", "Mask's Black Areas", layerOfAlpha("Plain", 255), false, false, nullptr},
        {"a mask while editing is blocked", "Mask's Black Areas", withMask(layerOfAlpha("Masked", 255), 0), true,
         false, nullptr},
    };
    for (const Case& c : cases) {
        test::MenuWindowFixture f;
        EditorSession& s = f.session();
        s.project.document.set(test::makeDocument({c.layer}));
        s.setActiveLayerID(c.layer.id);
        if (c.busy) s.setIsProjectBusy(true);
        QAction* item = f.item("Select", c.item);
        ASSERT_TRUE(item);
        item->trigger();
        test::settleSelectionJobs();
        s.setIsProjectBusy(false);
        EXPECT_EQ(f.beeps, c.beeps ? 1 : 0) << c.name;
        EXPECT_EQ(s.document()->selection.has_value(), c.undoName != nullptr) << c.name;
        if (c.undoName) {
            EXPECT_EQ(s.project.history.undoActionName(), c.undoName) << c.name;
        }
    }
}

} // namespace
} // namespace lv
