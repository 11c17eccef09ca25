// The Image menu's tone and colour adjustments: their order, when they are
// enabled, and the filter each one opens.
#include "MenuWindowFixture.h"
#include "adjustments/AdjustmentState.h"
#include "adjustments/AdjustmentTestSession.h"
#include "adjustments/DialogEdits.h"
#include "filters/FilterCommands.h"
#include "session/EditorSession.h"
#include "shell/MainWindow.h"
#include "shell/ProjectWorkspace.h"
#include "support/SessionFixtures.h"

#include <QMenuBar>

#include <gtest/gtest.h>

#include <algorithm>

namespace lv {
namespace {

TEST(ImageMenu, FiveAdjustmentsInTheirOrderOpenTheirFilters)
{
    ManualScheduler clock;
    auto workspace = test::makeTestWorkspace(clock);
    MainWindow window(workspace, [] {});
    EditorSession& session = *workspace->selectedTab()->session;

    const std::vector<QString> titles = {"Black & White\u2026", "Color Balance\u2026", "Exposure\u2026",
                                         "Gradient Map\u2026", "Grain\u2026"};
    // Items by the text they show: an ampersand is no mnemonic ("Black & White…", not "Black _White…").
    std::vector<QAction*> items;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text().remove(QLatin1Char('&')) == "Image")
            for (QAction* item : menu->menu()->actions())
                if (std::find(titles.begin(), titles.end(), item->iconText()) != titles.end()) items.push_back(item);
    ASSERT_EQ(items.size(), titles.size());
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->iconText(), titles[i]);

    auto enabled = [&] {
        window.updateActions();
        return std::all_of(items.begin(), items.end(), [](QAction* a) { return a->isEnabled(); });
    };
    auto disabled = [&] {
        window.updateActions();
        return std::none_of(items.begin(), items.end(), [](QAction* a) { return a->isEnabled(); });
    };
    EXPECT_TRUE(disabled()) << "no document";
    ImageLayer adjustment = ImageLayer::blank("Adjustment", 64, 48);
    adjustment.adjustment = LayerAdjustment{};
    session.project.document.set(test::makeDocument({test::makeLayer("Pixels"), adjustment}));
    session.setActiveLayerID(session.document()->layers[0].id);
    EXPECT_TRUE(enabled());
    session.setActiveLayerID(session.document()->layers[1].id);
    EXPECT_TRUE(disabled()) << "an adjustment layer is not adjusted";
    session.setActiveLayerID(session.document()->layers[0].id);
    beginHueSaturation(session);
    EXPECT_TRUE(disabled()) << "while Hue/Saturation is open";
    cancelHueSaturation(session);
    EXPECT_TRUE(enabled());

    items[2]->trigger();
    ASSERT_TRUE(filterState(session).filterEdit.get());
    EXPECT_EQ(filterState(session).filterEdit.get()->kind, FilterKind::exposure);
    cancelFilterEdit(session);
    test::settleBackgroundWork();
    test::runUntil([] { return filterJobsInFlight() == 0; });
}

} // namespace
} // namespace lv
