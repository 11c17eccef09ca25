#include "support/SessionFixtures.h"
#include "ui/guides/GridSettingsSheet.h"
#include "ui/widgets/ShortcutSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace lv::ui {
namespace {

// Every way out of a sheet finishes it once, with the answer of that way; a
// second way out afterwards changes nothing.
TEST(Sheet, EveryWayOutFinishesOnceWithItsAnswer)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<GridSettingsSheet>&)> close;
        bool confirms;
    };
    const std::vector<Case> cases = {
        {"OK button", [](auto& sheet) { QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton); }, true},
        {"Return", [](auto& sheet) { QTest::keyClick(sheet.get(), Qt::Key_Return); }, true},
        {"Cancel button", [](auto& sheet) { QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton); }, false},
        {"Escape", [](auto& sheet) { QTest::keyClick(sheet.get(), Qt::Key_Escape); }, false},
        {"the window manager's close", [](auto& sheet) { sheet->close(); }, false},
        {"torn down while open", [](auto& sheet) { sheet.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SessionFixture session;
        int finishes = 0;
        std::optional<GridSettings> answer;
        auto sheet = std::make_unique<GridSettingsSheet>(
            session.session, GridSettings{}, [](const GridSettings&) {},
            [&](std::optional<GridSettings> chosen) {
                ++finishes;
                answer = chosen;
            });
        sheet->show();
        QApplication::setActiveWindow(sheet.get());
        sheet->setSpacing(32);
        c.close(sheet);
        EXPECT_EQ(finishes, 1);
        EXPECT_EQ(answer.has_value(), c.confirms);
        if (answer) {
            EXPECT_EQ(answer->grid.spacing, 32);
        }
        if (!sheet) continue;
        EXPECT_TRUE(sheet->isFinished());
        EXPECT_FALSE(sheet->isVisible());
        sheet->confirm();
        sheet->reject();
        sheet->close();
        sheet.reset();
        EXPECT_EQ(finishes, 1) << "finished twice";
    }
}

// OK is the button box's accepting button and follows whether the sheet can confirm.
TEST(Sheet, TheConfirmingButtonFollowsWhetherTheSheetCanConfirm)
{
    test::SessionFixture session;
    int finishes = 0;
    GridSettingsSheet sheet(session.session, {}, {}, [&](std::optional<GridSettings>) { ++finishes; });
    EXPECT_EQ(sheet.buttonBox()->buttonRole(sheet.confirmButton()), QDialogButtonBox::AcceptRole);
    sheet.setSpacing(1);
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    sheet.accept(); // Return while the entries are out of range
    EXPECT_EQ(finishes, 1) << "an accept that cannot confirm cancels";
}

// The sheet's Return and Escape follow the keys the person gave to applying
// and cancelling; the built-in keys they gave up do nothing.
TEST(Sheet, ItsButtonsFollowTheAssignedKeys)
{
    ShortcutSettings& settings = ShortcutSettings::shared();
    ASSERT_TRUE(settings.save({{"Canvas & Layers:Apply current canvas operation", {QStringLiteral("\r"), 8}},
                               {"Canvas & Layers:Cancel current canvas operation", {QStringLiteral("\x1b"), 4}}}));
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int finishes;
        bool confirms;
    };
    const Case cases[] = {
        {"Return given up", Qt::Key_Return, Qt::NoModifier, 0, false},
        {"Escape given up", Qt::Key_Escape, Qt::NoModifier, 0, false},
        {"Shift+Return applies", Qt::Key_Return, Qt::ShiftModifier, 1, true},
        {"Meta+Escape cancels", Qt::Key_Escape, Qt::MetaModifier, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SessionFixture session;
        int finishes = 0;
        bool confirmed = false;
        GridSettingsSheet sheet(session.session, {}, {}, [&](std::optional<GridSettings> chosen) {
            ++finishes;
            confirmed = chosen.has_value();
        });
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        QTest::keyClick(&sheet, c.key, c.modifiers);
        EXPECT_EQ(finishes, c.finishes);
        EXPECT_EQ(confirmed, c.confirms);
        sheet.cancel();
    }
    ASSERT_TRUE(settings.save({}));
}

} // namespace
} // namespace lv::ui
