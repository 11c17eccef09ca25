/*
 * Runs the selection tool bar over a real editor session and checks both directions: what clicks
 * and typed text put into the selection state, and what the bar shows when that state changes. The
 * fixture's show() opens a document, sets the tool and then builds the bar; the tests find its
 * controls by object name and read the result from the state, the labels or the undo names.
 * settle() runs the event loop between a state change and the checks on widgets that follow it.
 */
#include "ui/SelectionToolBar.h"

#include "selection/SelectionCommands.h"
#include "selection/SelectionState.h"
#include "support/SessionFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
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

// Label text alone is not enough: a hidden label may already hold the words. isVisibleTo(bar) asks
// whether the label would show with the bar, whatever the state of the windows above it.
bool showsText(QWidget* bar, const QString& text)
{
    for (QLabel* label : bar->findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(bar)) return true;
    return false;
}

struct SelectionToolBarTest : ::testing::Test {
    // The default locale belongs to the whole process, so it is pinned here to make number text
    // independent of the machine, and the destructor sets the C locale for the tests that follow.
    SelectionToolBarTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~SelectionToolBarTest() override { QLocale::setDefault(QLocale::c()); }
    test::SessionFixture f;
    // Declared after f and so destroyed before it, while the session the bar was built on still
    // exists.
    std::unique_ptr<SelectionToolBar> bar;
    EditorSession& s() { return f.s(); }
    SelectionState& state() { return selectionState(s()); }
    // A second call in one test keeps the open document and only changes the tool and replaces the
    // bar.
    void show(NavigationTool tool)
    {
        ImageLayer layer = test::makeLayer("Layer 1");
        layer.transform.size = {64, 48};
        if (!s().document()) f.open({layer});
        s().target.tool.set(tool);
        bar = std::make_unique<SelectionToolBar>(s());
        bar->show();
    }
    template <class T = QAbstractButton>
    T* child(const char* name)
    {
        // ASSERT_TRUE cannot be used in a function that returns a value, so a wrong name is
        // reported here and null goes back to the caller.
        auto* found = bar->findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    static void settle()
    {
        // Several rounds, so that events posted while one round is handled get their turn too.
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    void type(const char* field, const char* text)
    {
        QLineEdit* edit = child<QLineEdit>(field);
        edit->setFocus();
        // Typing replaces the old number because all of it is selected; Return then commits the
        // text.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
    }
};

// Typed numbers are brought into each field's range (Feather truncates).
TEST_F(SelectionToolBarTest, TypedAmountsAreClampedIntoTheirRanges)
{
    show(NavigationTool::wand);
    setSelection(s(), DocumentSelection{rectPath(4, 4, 20, 20), false, 0}, "Rectangular Marquee");
    settle();
    struct Case {
        const char* field;
        const char* text;
        std::function<int64_t()> stored;
        int64_t expected;
    };
    const auto tolerance = [this] { return state().wandSettings.get().tolerance; };
    const auto expand = [this] { return state().selectionExpandAmount.get(); };
    const auto feather = [this] { return state().selectionFeatherAmount.get(); };
    // The order of the cases matters: "nan" is refused and leaves the stored amount alone, so it
    // expects the 250 that "999" left just before it.
    const Case cases[] = {{"toleranceField", "300", tolerance, 255}, {"toleranceField", "-3", tolerance, 0},
                          {"expandField", "0", expand, 1},          {"expandField", "750", expand, 500},
                          {"featherField", "2.7", feather, 2},      {"featherField", "999", feather, 250},
                          {"featherField", "nan", feather, 250}};
    for (const Case& c : cases) {
        type(c.field, c.text);
        EXPECT_EQ(c.stored(), c.expected) << c.field << " " << c.text;
        // The field is rewritten as well: after "300" it reads "255", not the text typed.
        EXPECT_EQ(child<QLineEdit>(c.field)->text(), QString::number(c.expected));
    }
    QTest::mouseClick(child("expand"), Qt::LeftButton);
    EXPECT_EQ(f.undoNames().back(), "Expand Selection");
}

// The mode shown is the held keys' while they are down; a choice meanwhile
// is kept and shown once they are up. A variant change drops the draft.
TEST_F(SelectionToolBarTest, ModeShowsHeldKeysAndVariantsDropTheDraft)
{
    show(NavigationTool::marquee);
    EXPECT_FALSE(child<QCheckBox>("selectionAntialias")->isVisibleTo(bar.get())) << "no anti-alias for rectangles";
    // A draft has to exist before the click, or the check that the variant change drops it would
    // prove nothing.
    state().lassoDraft.set(LassoDraft{{{1, 1}}, std::nullopt, SelectionMode::replace, LassoKind::rectangle, {}});
    QTest::mouseClick(child("Ellipse"), Qt::LeftButton);
    EXPECT_FALSE(state().lassoDraft.get());
    EXPECT_EQ(state().marqueeKind.get(), LassoKind::ellipse);
    settle();
    EXPECT_TRUE(child<QCheckBox>("selectionAntialias")->isVisibleTo(bar.get()));

    state().heldSelectionMode.set(SelectionMode::subtract);
    settle();
    EXPECT_TRUE(child("Subtract")->isChecked());
    QTest::mouseClick(child("Add"), Qt::LeftButton);
    EXPECT_EQ(state().selectionModeChoice.get(), SelectionMode::add);
    EXPECT_TRUE(child("Subtract")->isChecked());
    state().heldSelectionMode.set(std::nullopt);
    settle();
    EXPECT_TRUE(child("Add")->isChecked());
}

TEST_F(SelectionToolBarTest, AnEmptySelectionCanOnlyBeDeselected)
{
    show(NavigationTool::lasso);
    EXPECT_FALSE(child<QPushButton>("deselect")->isVisibleTo(bar.get()));
    EXPECT_FALSE(showsText(bar.get(), "Empty selection"));
    // A height of 0 gives a selection that exists but encloses nothing. That differs from having
    // no selection: Deselect is offered, while the Expand and Feather buttons are off. The feather
    // amount can still be edited.
    setSelection(s(), DocumentSelection{rectPath(4, 4, 20, 0), false, 0}, "Lasso");
    settle();
    EXPECT_TRUE(showsText(bar.get(), "Empty selection"));
    EXPECT_TRUE(child<QPushButton>("deselect")->isVisibleTo(bar.get()));
    EXPECT_FALSE(child("expand")->isEnabled());
    EXPECT_FALSE(child("feather")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>("featherField")->isEnabled());
    QTest::mouseClick(child("deselect"), Qt::LeftButton);
    EXPECT_FALSE(s().document()->selection);
    EXPECT_EQ(f.undoNames().back(), "Deselect");
}

} // namespace
} // namespace lv::ui
