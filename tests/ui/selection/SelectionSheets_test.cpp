#include "ui/selection/SelectionSheets.h"

#include "selection/ColorRange.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionState.h"
#include "support/SessionFixtures.h"
#include "ui/selection/SelectionPanels.h"
#include "ui/widgets/FloatingPanel.h"
#include "ui/widgets/ValueRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

gfx::Path rectPath(double x, double y, double w, double h)
{
    gfx::Path path;
    path.addRect(gfx::Rect(x, y, w, h));
    return path;
}

struct SelectionSheetsTest : ::testing::Test {
    test::SessionFixture f;
    QWidget window;
    void SetUp() override
    {
        ImageLayer layer = test::makeLayer("Layer 1");
        layer.transform.size = {64, 48};
        f.open({layer});
        setSelection(f.s(), DocumentSelection{rectPath(10, 10, 30, 20), false, 0}, "Rectangular Marquee");
    }
    EditorSession& s() { return f.s(); }
    static void settle()
    {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
};

TEST(SelectionAmount, OnlyWholeNumbersWithinTheLimitAreAmounts)
{
    struct Case {
        const char* text;
        int64_t limit;
        std::optional<int64_t> amount;
    };
    const Case cases[] = {{" 12 ", 250, 12}, {"+7", 250, 7}, {"250", 250, 250}, {"251", 250, std::nullopt},
                          {"500", 500, 500}, {"501", 500, std::nullopt}, {"0", 500, std::nullopt},
                          {"-3", 500, std::nullopt}, {"12px", 500, std::nullopt}, {"1.5", 500, std::nullopt},
                          {"1e3", 500, std::nullopt}, {"+", 500, std::nullopt}, {"", 500, std::nullopt},
                          {"99999999999999999999", 500, std::nullopt}, {"nan", 500, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(parseSelectionAmount(c.text, c.limit), c.amount) << c.text;
}

// The dialog opens on the remembered amount; a typed amount that is not one
// shows the hint and dims OK; Return applies a valid one, which the next
// opening remembers; Escape leaves everything as it was.
TEST_F(SelectionSheetsTest, AmountDialogAppliesTypedWholeNumbersOnReturn)
{
    SelectionPanels panels(f.session, &window);
    openSelectionAmountSheet(s(), SelectionAmountOperation::contract);
    settle();
    ASSERT_TRUE(panels.amountPanel()->isShown());
    auto* sheet = panels.amountPanel()->panel()->findChild<SelectionAmountSheet*>();
    ASSERT_TRUE(sheet);
    QLineEdit* field = sheet->amountRow()->field();
    EXPECT_EQ(field->text(), "1");
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(sheet->hint()->palette().color(QPalette::WindowText).alpha(), 0);

    field->selectAll();
    QTest::keyClicks(field, "1.5");
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_EQ(sheet->hint()->palette().color(QPalette::WindowText).alpha(), 255);
    const auto before = s().document()->selection;
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(s().document()->selection, before);

    field->selectAll();
    QTest::keyClicks(field, "5");
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_FALSE(selectionState(s()).selectionAmountOperation.get());
    EXPECT_FALSE(panels.amountPanel()->isShown());
    EXPECT_EQ(f.undoNames().back(), "Contract Selection");
    EXPECT_NEAR(s().document()->selection->path.boundingBox().width(), 20, 0.01);
    EXPECT_EQ(selectionState(s()).selectionContractAmount.get(), 5);

    openSelectionAmountSheet(s(), SelectionAmountOperation::contract);
    settle();
    sheet = panels.amountPanel()->panel()->findChild<SelectionAmountSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->amountRow()->field()->text(), "5");
    const auto contracted = s().document()->selection;
    QTest::keyClick(sheet->amountRow()->field(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(selectionState(s()).selectionAmountOperation.get());
    EXPECT_EQ(s().document()->selection, contracted);
}

TEST_F(SelectionSheetsTest, ClosingTheAmountPanelCancels)
{
    SelectionPanels panels(f.session, &window);
    openSelectionAmountSheet(s(), SelectionAmountOperation::feather);
    settle();
    auto* sheet = panels.amountPanel()->panel()->findChild<SelectionAmountSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->amountRow()->field()->text(), "2");
    EXPECT_EQ(sheet->amountRow()->slider()->maximum(), 250);
    panels.amountPanel()->panel()->close();
    settle();
    EXPECT_FALSE(selectionState(s()).selectionAmountOperation.get());
    EXPECT_EQ(f.undoNames().back(), "Rectangular Marquee");
}

// The Color Range dialog writes whole fuzziness values and Invert into the
// edit, shows the mode a click would use, and OK ends the edit.
TEST_F(SelectionSheetsTest, ColorRangeDialogEditsTheOpenRange)
{
    SelectionPanels panels(f.session, &window);
    ASSERT_TRUE(beginColorRange(s()));
    settle();
    ASSERT_TRUE(panels.colorRangePanel()->isShown());
    auto* sheet = panels.colorRangePanel()->panel()->findChild<ColorRangeSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->modeButton(0)->isChecked());
    QLineEdit* field = sheet->fuzzinessRow()->field();
    EXPECT_EQ(field->text(), "40");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "73.6");
    sheet->invertBox()->setFocus(); // leaving the field counts the number (Return would be OK)
    ASSERT_TRUE(selectionState(s()).colorRange.get());
    EXPECT_EQ(selectionState(s()).colorRange.get()->fuzziness, 74);
    QTest::mouseClick(sheet->invertBox(), Qt::LeftButton, {}, QPoint(4, sheet->invertBox()->height() / 2));
    EXPECT_TRUE(selectionState(s()).colorRange.get()->invert);
    QTest::mouseClick(sheet->modeButton(1), Qt::LeftButton);
    EXPECT_EQ(selectionState(s()).colorRange.get()->sampleMode, HueSampleMode::add);
    settle();
    EXPECT_TRUE(sheet->modeButton(1)->isChecked());
    EXPECT_FALSE(sheet->modeButton(0)->isChecked());

    panels.colorRangePanel()->panel()->close();
    settle();
    EXPECT_FALSE(selectionState(s()).colorRange.get());
    EXPECT_FALSE(panels.colorRangePanel()->isShown());
}

} // namespace
} // namespace lv::ui
