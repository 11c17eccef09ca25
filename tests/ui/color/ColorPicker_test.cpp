// The colour palette's swatches and the colour picker sheet in its panel.

#include "ui/color/ColorPickerSheet.h"

#include "color/ColorPalette.h"
#include "color/ColorState.h"
#include "model/MaskPlacement.h"
#include "paint/PaintState.h"
#include "session/EditorSession.h"
#include "support/SessionFixtures.h"
#include "ui/color/ColorPaletteControls.h"
#include "ui/widgets/ColorSwatchButton.h"
#include "ui/widgets/FloatingPanel.h"
#include "ui/widgets/ValueRow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

// Every test starts with a document of one layer, that layer active, and the swatch controls on
// screen. The tests drive the real widgets with mouse and key events, then read the result back
// from the session or from the sheet's fields.
class Palette : public ::testing::Test {
protected:
    Palette()
    {
        session->project.document.set(test::makeDocument({test::makeLayer("A")}));
        session->setActiveLayerID(session->document()->layers.front().id);
        controls = std::make_unique<ColorPaletteControls>(session);
        controls->show();
        QApplication::processEvents();
    }
    // A test may end with the picker still open, so it is closed here, and the events that follow
    // from this are handled while the controls and the session still exist.
    ~Palette() override
    {
        if (colorState(*session).colorPicker.get()) closeColorPicker(*session, false);
        QApplication::processEvents();
    }
    ColorPickerSheet* sheet() { return controls->pickerPanel()->sheet(); }
    // Selecting everything first makes the typed keys replace the old text instead of adding to
    // it. Return commits the entry, and the sheet's other fields can be read once the events have
    // run.
    void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }
    // The last argument of swatchColor picks the swatch: false reads the foreground, true the
    // background.
    PaletteColor foreground() const { return swatchColor(*session, false); }

    std::shared_ptr<EditorSession> session =
        std::make_shared<EditorSession>(EditorSession::Options{nullptr, std::make_shared<test::RecordingSettingsStore>()});
    // Declared after the session, so the widgets are destroyed before the fixture lets go of it.
    std::unique_ptr<ColorPaletteControls> controls;
};

TEST_F(Palette, ASwatchOpensThePickerAndOkKeepsTheColour)
{
    setSwatchColor(*session, PaletteColor{1, 0, 0}, false);
    QTest::mouseClick(controls->foreground(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(controls->pickerPanel()->panel()->isShown());
    EXPECT_EQ(sheet()->hexField()->text(), "FF0000");
    EXPECT_EQ(sheet()->channelRow(0)->field()->text(), "255");
    EXPECT_EQ(sheet()->channelRow(1)->field()->text(), "0");

    // Green goes from 0 to 255 while red stays at 255 and blue at 0, which gives FFFF00.
    type(sheet()->channelRow(1)->field(), "300"); // held to 255
    EXPECT_EQ(sheet()->hexField()->text(), "FFFF00");
    type(sheet()->channelRow(2)->field(), "nan"); // not a number: nothing
    EXPECT_EQ(sheet()->hexField()->text(), "FFFF00");
    // Three digits are accepted, with or without regard to case aside, each one doubled: 0, F, 8
    // become 00, FF, 88. The leading # is dropped from the field.
    type(sheet()->hexField(), "#0F8");
    EXPECT_EQ(sheet()->hexField()->text(), "00FF88");
    type(sheet()->hexField(), "12345"); // five digits revert
    EXPECT_EQ(sheet()->hexField()->text(), "00FF88");
    EXPECT_EQ(foreground(), (PaletteColor{1, 0, 0})) << "the palette colour changes on OK only";

    QTest::mouseClick(sheet()->okButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(colorState(*session).colorPicker.get());
    EXPECT_FALSE(controls->pickerPanel()->panel()->isShown());
    // Blue is hex 88, or 136 of 255, so the last valid entry is what OK stores.
    EXPECT_EQ(foreground(), (PaletteColor{0, 1, 136 / 255.0}));
}

TEST_F(Palette, CancelRestoresAndTheHueStripRunsFrom360DownTo0)
{
    setSwatchColor(*session, PaletteColor{0.2, 0.4, 0.6}, true);
    QTest::mouseClick(controls->background(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(sheet(), nullptr);
    // The press lands 20 pixels above the strip and is held to its top end. That end must read
    // 360, not wrap round to 0, although both are the same red.
    QTest::mousePress(sheet()->hueStrip(), Qt::LeftButton, {}, QPoint(17, -20));
    QApplication::processEvents();
    EXPECT_EQ(colorState(*session).colorPicker.get()->hsb->hue, 360);
    EXPECT_EQ(sheet()->hueStrip()->accessibleDescription(), "360 degrees");
    // With saturation 0 and brightness 1 the colour is white at any hue, so the 360 set above does
    // not show in the hex field.
    QTest::mousePress(sheet()->field(), Qt::LeftButton, {}, QPoint(-30, -30)); // saturation 0, brightness 1
    QApplication::processEvents();
    EXPECT_EQ(sheet()->hexField()->text(), "FFFFFF");
    QTest::keyClick(sheet(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(colorState(*session).colorPicker.get());
    // The sheet had reached white by now; Escape drops that and the background is still the colour
    // set at the start.
    EXPECT_EQ(swatchColor(*session, true), (PaletteColor{0.2, 0.4, 0.6}));
}

TEST_F(Palette, OnAMaskTheSwatchesAskForBlackOrWhite)
{
    // The layer gets its mask before the mask is selected, so the selection has something to refer
    // to.
    session->updateDocument([](CanvasDocument& d) { d.layers[0].mask = *uniformLayerMask(true); });
    session->setIsMaskSelected(true);
    QApplication::processEvents();
    QTest::mouseClick(controls->background(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(controls->maskColorPopover(), nullptr);
    EXPECT_EQ(controls->maskColorPopover()->findChild<QLabel*>()->text(), "Mask background");
    // The choice is found by its label, so a change to that text must be made here too.
    for (QPushButton* button : controls->maskColorPopover()->findChildren<QPushButton*>())
        if (button->text() == "White · Reveal") QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(swatchColor(*session, true), PaletteColor::white());
    EXPECT_EQ(swatchColor(*session, false), PaletteColor::black());
    EXPECT_FALSE(colorState(*session).colorPicker.get());

    // The background was just made white and the foreground is black, so a swap puts white in
    // front. Reset then brings black back to the foreground.
    QTest::mouseClick(controls->swapButton(), Qt::LeftButton);
    EXPECT_EQ(swatchColor(*session, false), PaletteColor::white());
    QTest::mouseClick(controls->resetButton(), Qt::LeftButton);
    EXPECT_EQ(swatchColor(*session, false), PaletteColor::black());
}

TEST_F(Palette, SelectingAMaskCancelsAnOpenPicker)
{
    setSwatchColor(*session, PaletteColor{0, 0, 1}, false);
    QTest::mouseClick(controls->foreground(), Qt::LeftButton);
    QApplication::processEvents();
    // This edit stays in the sheet, leaving red in the picker and blue in the palette, so the last
    // check can tell a cancel from an OK.
    type(sheet()->hexField(), "FF0000");
    session->updateDocument([](CanvasDocument& d) { d.layers[0].mask = *uniformLayerMask(true); });
    session->setIsMaskSelected(true);
    QApplication::processEvents();
    EXPECT_FALSE(colorState(*session).colorPicker.get());
    // While a mask is selected the swatches show its black or white, so the mask is deselected
    // before the palette's own colour is read.
    session->setIsMaskSelected(false);
    EXPECT_EQ(foreground(), (PaletteColor{0, 0, 1}));
}

} // namespace
} // namespace lv::ui
