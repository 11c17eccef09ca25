// Titles with an ampersand ("Black & White") read as they are wherever they
// are a menu item or a button, instead of underlining the next letter.
#include "support/SessionFixtures.h"
#include "ui/layers/LayersPanel.h"
#include "ui/widgets/ActionTable.h"
#include "ui/widgets/SegmentedPicker.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

// What a menu item or a button with this text shows (an ampersand marks the
// next letter as its mnemonic; two are one ampersand).
QString shown(const QString& text) { return QAction(text).iconText(); }

TEST(MenuText, AnAmpersandReadsAsItIsInMenusAndButtons)
{
    ActionTable table;
    QAction* row = table.add({shortcutGroups::commands, "Black & White", "Black & White\u2026", {}}, [] {});
    EXPECT_EQ(row->iconText().toStdString(), "Black & White\u2026");
    QAction* changing = table.add({shortcutGroups::commands, "Fill", "Fill", {}}, [] {},
                                  {.text = [] { return QStringLiteral("Fill R&D"); }});
    table.refreshStates();
    EXPECT_EQ(changing->iconText().toStdString(), "Fill R&D");

    SegmentedPicker picker("Colors", {"Black & White", "Two Colors"});
    EXPECT_EQ(shown(picker.findChildren<QToolButton*>().front()->text()).toStdString(), "Black & White");

    test::SessionFixture f;
    LayersPanel panel(f.s());
    auto* adjustments = panel.findChild<QMenu*>("newAdjustmentMenu");
    ASSERT_TRUE(adjustments);
    QStringList titles;
    for (QAction* item : adjustments->actions()) titles << item->iconText();
    EXPECT_TRUE(titles.contains("Black & White")) << titles.join(", ").toStdString();
}

} // namespace
} // namespace lv::ui
