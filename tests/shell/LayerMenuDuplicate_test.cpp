// Layer › Duplicate Layer / Layer via Copy: without a selection it copies the
// selected layers, with one it copies the selected pixels into a new layer,
// and on a folder with a selection it is dimmed.
#include "MenuWindowFixture.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionTestSupport.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

TEST(LayerMenu, DuplicateOrLayerViaCopyFollowsTheSelection)
{
    const struct Case {
        const char* name;
        bool folder;
        bool selection;
        QString title;
        bool enabled;
        const char* undoName;
    } cases[] = {
        {"a layer", false, false, "Duplicate Layer", true, "Duplicate Layer"},
        {"a selection on a layer", false, true, "Layer via Copy", true, "Layer via Copy"},
        {"a selection on a folder", true, true, "Layer via Copy", false, nullptr},
    };
    for (const Case& c : cases) {
        test::MenuWindowFixture f;
        EditorSession& s = f.session();
        const ImageLayer layer = c.folder ? test::makeFolder("Folder") : test::makeLayer("Layer 1");
        s.project.document.set(test::makeDocument({layer}));
        s.setActiveLayerID(layer.id);
        if (c.selection) setSelection(s, DocumentSelection{test::rectPath(2, 2, 8, 8), false, 0}, "Rectangular Marquee");
        const size_t steps = s.project.history.past().size();
        f.window->updateActions();
        QAction* item = f.item("Layer", c.title);
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(item->isEnabled(), c.enabled) << c.name;
        if (!c.enabled) continue;
        item->trigger();
        ASSERT_EQ(s.project.history.past().size(), steps + 1) << c.name;
        EXPECT_EQ(s.project.history.undoActionName(), c.undoName) << c.name;
        EXPECT_EQ(s.document()->layers.size(), 2u) << c.name;
        EXPECT_EQ(f.beeps, 0) << c.name;
    }
}

} // namespace
} // namespace lv
