// The layers panel's blend mode picker and opacity row, clicked, turned and typed into.
#include "ui/layers/BlendModePicker.h"
#include "ui/layers/LayerAppearanceControls.h"
#include "ui/widgets/ValueRow.h"

#include "layers/AppearanceCommands.h"
#include "layers/LayerState.h"

#include "support/LayerCommandFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace lv::test {
namespace {

using namespace lv::ui;

class BlendModePickerTest : public LayerCommandTest {
protected:
    void SetUp() override
    {
        open({pixelLayer("photo"), pixelLayer("Layer 1")});
        select({"Layer 1"});
        picker = std::make_unique<BlendModePicker>(session);
        picker->show();
        QApplication::setActiveWindow(picker.get());
    }
    void TearDown() override
    {
        picker.reset();
        QApplication::processEvents();
    }
    // Turns of the event loop, so the list's deferred close has run.
    static void settleEvents()
    {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    std::unique_ptr<BlendModePicker> picker;
};

// The list opened, its highlight moved to Multiply (previewed on the canvas)
// and closed with Escape leaves the layer as it was; a later turn of the
// wheel or an arrow key over the closed picker sets the mode after the
// layer's own, never the highlight that was given up.
TEST_F(BlendModePickerTest, AnAbandonedHighlightIsNeverAppliedLater)
{
    struct Case {
        const char* name;
        std::function<void(BlendModePicker&)> step;
    };
    const Case cases[] = {
        {"Down over the closed picker", [](BlendModePicker& p) { QTest::keyClick(&p, Qt::Key_Down); }},
        {"one notch of the wheel",
         [](BlendModePicker& p) {
             const QPointF at = QRectF(p.rect()).center();
             QWheelEvent wheel(at, p.mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(&p, &wheel);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        undoAll();
        session.history().reset();
        picker->refresh();
        ASSERT_EQ(picker->currentText(), "Normal");

        picker->showPopup();
        QTest::keyClick(picker->view(), Qt::Key_Down); // Darken
        QTest::keyClick(picker->view(), Qt::Key_Down); // Multiply
        ASSERT_TRUE(layerState(session).blendPreview.get());
        EXPECT_EQ(layerState(session).blendPreview.get()->mode, LayerBlendMode::multiply);
        QTest::keyClick(picker->view(), Qt::Key_Escape);
        settleEvents();
        EXPECT_FALSE(layerState(session).blendPreview.get());
        EXPECT_EQ(layer("Layer 1").blendMode, LayerBlendMode::normal);
        EXPECT_TRUE(undoNames().empty());

        c.step(*picker);
        settleEvents();
        EXPECT_EQ(layer("Layer 1").blendMode, LayerBlendMode::darken);
        EXPECT_EQ(undoNames(), std::vector<std::string>{"Layer Blend Mode"});
        EXPECT_EQ(picker->currentText(), "Darken");
    }
}

// The percent field stores the percentage as typed and shows it whole;
// what is being typed outlasts a change of the opacity made elsewhere.
TEST_F(LayerCommandTest, TheOpacityFieldStoresWhatIsTyped)
{
    open({pixelLayer("photo"), pixelLayer("Layer 1")});
    select({"Layer 1"});
    LayerAppearanceControls controls(session);
    controls.show();
    QApplication::setActiveWindow(&controls);
    QLineEdit* field = controls.opacityRow()->field();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "12.5");
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(layer("Layer 1").opacity, 0.125);
    EXPECT_EQ(field->text(), "13");
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Layer Opacity"});

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "40");
    setActiveLayerOpacity(session, 0.7);
    QApplication::processEvents();
    EXPECT_EQ(field->text(), "40");
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(layer("Layer 1").opacity, 0.4);
}

} // namespace
} // namespace lv::test
