// Image › Invert with a free transform, a floating selection or a gradient
// open: the item stays enabled, and choosing it ends the open edit as its
// own step before it inverts.
#include "MenuWindowFixture.h"
#include "adjustments/AdjustmentTestSession.h"
#include "paint/PaintState.h"
#include "selection/FloatingTransform.h"
#include "selection/SelectionTestSupport.h"
#include "selection/SelectionCommands.h"
#include "support/CoroutineHelpers.h"
#include "support/GradientEditFixture.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace lv {
namespace {

using Pixel = std::array<uint8_t, 4>;

Pixel pixelOf(const ImageLayer& layer, int x, int y)
{
    const uint8_t* p = layer.asset->image->pixels().row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

TEST(InvertMenu, AnOpenTransformOrGradientIsCommittedFirst)
{
    constexpr Pixel orange{200, 100, 50, 255};
    const struct Case {
        const char* name;
        std::function<void(EditorSession&)> open;
        const char* committed; // the step that ends the open edit, none when ending it changes nothing
        bool selection;        // inverted inside (15, 15) and not at (40, 40)
    } cases[] = {
        {"a free transform",
         [](EditorSession& s) {
             beginTransformEdit(s, true);
             transformState(s).transformEdit.modify([](std::optional<TransformEdit>& e) { e->draft.origin.x += 5; });
         },
         "Transform Layer", false},
        {"Transform Selection",
         [](EditorSession& s) {
             setSelection(s, DocumentSelection{test::rectPath(10, 10, 20, 10), false, 0}, "Rectangular Marquee");
             test::start(transformSelection(s));
             test::runUntil([&] { return transformState(s).transformEdit.get().has_value(); });
         },
         nullptr, true},
        {"a gradient edit",
         [](EditorSession& s) {
             s.target.tool.set(NavigationTool::gradient);
             openGradientDrag(s, {0, 0});
             test::moveGradientEnd(s, {60, 0});
         },
         "Gradient", false},
    };
    for (const Case& c : cases) {
        test::MenuWindowFixture f;
        EditorSession& s = f.session();
        ImageLayer layer = test::makeLayer("Layer 1");
        layer.asset->image = test::solidLayer("Layer 1", orange, 64, 48).asset->image;
        layer.transform.size = {64, 48};
        s.project.document.set(test::makeDocument({layer}));
        s.setActiveLayerID(layer.id);
        c.open(s);
        ASSERT_FALSE(s.canEditDocument()) << c.name << ": the edit is open";
        const size_t steps = s.project.history.past().size();

        f.window->updateActions();
        QAction* invert = f.item("Image", "Invert");
        ASSERT_TRUE(invert);
        EXPECT_TRUE(invert->isEnabled()) << c.name;
        invert->trigger();
        const auto undoName = [&] { return s.project.history.undoActionName(); };
        EXPECT_TRUE(test::runUntil([&] { return undoName() == "Invert"; })) << c.name;
        EXPECT_TRUE(s.canEditDocument()) << c.name << ": the edit was ended";
        const auto& past = s.project.history.past();
        EXPECT_EQ(past.size(), steps + (c.committed ? 2 : 1)) << c.name;
        if (past.size() <= steps || undoName() != "Invert") continue;
        if (c.committed) {
            EXPECT_EQ(past[steps].name, c.committed) << c.name;
        }
        // Against the layer as the open edit left it.
        const ImageLayer& before = past.back().before.document->layers.at(0);
        const ImageLayer& after = s.document()->layers.at(0);
        const auto invertedOf = [](Pixel p) { return Pixel{uint8_t(p[3] - p[0]), uint8_t(p[3] - p[1]), uint8_t(p[3] - p[2]), p[3]}; };
        EXPECT_EQ(pixelOf(after, 15, 15), invertedOf(pixelOf(before, 15, 15))) << c.name;
        EXPECT_EQ(pixelOf(after, 40, 40), c.selection ? pixelOf(before, 40, 40) : invertedOf(pixelOf(before, 40, 40)))
            << c.name;
        if (!c.committed) {
            EXPECT_EQ(pixelOf(after, 40, 40), orange) << c.name;
        }
        test::settleBackgroundWork();
    }
}

} // namespace
} // namespace lv
