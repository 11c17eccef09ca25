#include "ui/layers/LayerListView.h"

#include "layers/LayerState.h"
#include "ui/layers/LayerListModel.h"
#include "ui/layers/LayerRowGeometry.h"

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

} // namespace
} // namespace lv::test
