#include "ui/layers/LayerListView.h"

#include "canvas/CanvasKeyRemap.h"
#include "layers/LayerState.h"
#include "paint/PaintState.h"
#include "ui/layers/LayerListModel.h"
#include "ui/layers/LayerRowGeometry.h"
#include "ui/widgets/ShortcutSettings.h"

#include "support/CoroutineHelpers.h"
#include "support/LayerCommandFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace lv::test {
namespace {

using namespace lv::ui;

class LayerListViewTest : public LayerCommandTest {
protected:
    void SetUp() override
    {
        open({pixelLayer("photo"), pixelLayer("Layer 1")});
        select({"Layer 1"});
        view = std::make_unique<LayerListView>(session);
        view->resize(320, 400);
        view->show();
        view->synchronize();
        QApplication::setActiveWindow(view.get());
        settle();
    }
    void TearDown() override
    {
        view.reset();
        settle();
    }

    // A person's double click on the name of the top row.
    void doubleClickTopName()
    {
        const QPoint at = view->partRect(0, LayerRowPart::text).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        settle();
        QApplication::processEvents();
    }

    std::unique_ptr<LayerListView> view;
};

// The name field opens on a double click, has the keys, and what is typed
// lands as one step; Escape leaves the name and ends the rename either way,
// so nothing stays blocked.
TEST_F(LayerListViewTest, ADoubleClickOnTheNameOpensAFieldThatRenamesTheLayer)
{
    struct Case {
        const char* name;
        Qt::Key finish;
        const char* expected;
        size_t steps;
    };
    const Case cases[] = {{"Return keeps the typed name", Qt::Key_Return, "Sky", 1},
                          {"Escape keeps the old name", Qt::Key_Escape, "Layer 1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.history().reset();
        doubleClickTopName();
        auto* field = qobject_cast<QLineEdit*>(view->renameField());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->text(), "Layer 1");
        EXPECT_TRUE(layerState(session).renamingLayerID.get().has_value());
        EXPECT_FALSE(session.canEditDocument());

        QTest::keyClicks(field, "Sky");
        QTest::keyClick(field, c.finish);
        settle();
        QApplication::processEvents();
        EXPECT_EQ(layerNames().back(), c.expected);
        EXPECT_EQ(undoNames().size(), c.steps);
        EXPECT_FALSE(layerState(session).renamingLayerID.get().has_value());
        EXPECT_EQ(view->renameField(), nullptr);
        EXPECT_TRUE(session.canEditDocument());
        if (c.finish == Qt::Key_Return) {
            undoAll();
            EXPECT_EQ(layerNames().back(), "Layer 1");
        }
    }
}

// The list reads the canvas's tool keys through the person's assignments:
// with the Brush moved from B to Y, Y (and Shift-Y, the moved key's Shift
// variant) picks the brush and B does nothing; other tools keep their keys.
TEST_F(LayerListViewTest, ToolKeysFollowThePersonsAssignments)
{
    ShortcutSettings& settings = ShortcutSettings::shared();
    ASSERT_TRUE(settings.save({{"Canvas & Layers:Brush tool", {QStringLiteral("y"), 0}}}));
    settings.installCanvasRemapping();
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        NavigationTool tool; // the tool afterwards, starting from the move tool
    };
    const Case cases[] = {
        {"Y is the brush's key now", Qt::Key_Y, Qt::NoModifier, NavigationTool::brush},
        {"B was given up", Qt::Key_B, Qt::NoModifier, NavigationTool::move},
        {"Shift-B was given up with it", Qt::Key_B, Qt::ShiftModifier, NavigationTool::move},
        {"Shift-Y is the brush's Shift-B", Qt::Key_Y, Qt::ShiftModifier, NavigationTool::brush},
        {"G still picks the gradient", Qt::Key_G, Qt::NoModifier, NavigationTool::gradient},
    };
    view->setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.target.tool.set(NavigationTool::move);
        QTest::keyClick(view.get(), c.key, c.modifiers);
        EXPECT_EQ(session.target.tool.get(), c.tool);
    }
    setCanvasKeyRemapper({});
    setTextEditingKeyRemapper({});
    ASSERT_TRUE(settings.save({}));
}

} // namespace
} // namespace lv::test
