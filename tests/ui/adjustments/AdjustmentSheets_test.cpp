// The Levels and Hue/Saturation dialogs over the session's open edits: the
// handle rules, what typing, dragging and the buttons send, one step on OK,
// nothing left on Cancel, and the panels that follow the edits.

#include "ui/adjustments/AdjustmentPanels.h"
#include "ui/adjustments/HueSaturationSheet.h"
#include "ui/adjustments/LevelsSheet.h"
#include "ui/adjustments/SpectrumEditor.h"
#include "ui/widgets/CameraRawSlider.h"
#include "ui/widgets/FloatingPanel.h"
#include "ui/widgets/KeyText.h"
#include "ui/widgets/ShortcutSettings.h"
#include "ui/widgets/ValueRow.h"

#include "adjustments/AdjustmentState.h"
#include "adjustments/DialogEdits.h"
#include "adjustments/engine/LevelsRendering.h"

#include "platform/system/MainThread.h"
#include "support/SessionFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace lv::ui {
namespace {

// Waits for background adjustment work to reach the widgets. Each round delivers queued
// main-thread calls, then Qt events, then sleeps a millisecond so workers can run; the do-while
// makes sure of one round even with no job in flight. After ten seconds it gives up without
// reporting, so a stuck job appears as a failed check in the calling test.
void settleAll()
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        drainMainThreadQueue();
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (adjustmentJobsInFlight() > 0 && std::chrono::steady_clock::now() < limit);
    // A job may have queued its result just before the count fell to zero, so both queues are
    // emptied once more.
    drainMainThreadQueue();
    QApplication::processEvents();
}

// Builds a 16 by 12 layer of one colour, so that any change to the picture comes from the
// adjustment. The bytes go in as given and the format is premultiplied: with an alpha below 255
// the caller would have to pass colour values already multiplied by it.
ImageLayer solidPhoto(std::array<uint8_t, 4> rgba)
{
    auto bitmap = gfx::Bitmap::make(16, 12, gfx::PixelFormat::rgba8Premultiplied);
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 16; ++i) std::copy(rgba.begin(), rgba.end(), bitmap->row(j) + 4 * i);
    ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{std::move(*bitmap).intoImage(), nullptr, "Pixels", nullptr}, 0, 0);
    layer.name = "Photo";
    return layer;
}

// Types as a person would: the window is made active so the field can take focus, the old text is
// selected so that typing replaces it, and the finishing key commits. Tab only leaves the field,
// while Return can also reach the dialog and confirm it. It settles before returning, so callers
// can read the state at once.
void typeIntoField(QLineEdit* field, const QString& text, Qt::Key finish = Qt::Key_Tab)
{
    QApplication::setActiveWindow(field->window());
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, finish);
    settleAll();
}

TEST(SpectrumEditorRules, TheNearestHandleWinsAndTheBandReadsInWholeDegrees)
{
    const HueBand reds = HueBand::defaultBand(ColorRange::reds); // 315, 345, 15, 45
    struct Case {
        double angle;
        int handle;
    };
    // Distances run round the colour circle. 350° is 5° from 345° and takes handle 1; 300° is 15°
    // from 315° and takes handle 0; 0° lies 15° from both 345° and 15°, which is the tie.
    const Case cases[] = {{10, 2}, {350, 1}, {300, 0}, {50, 3}, {0, 1} /* a tie goes to the earlier */};
    for (const Case& c : cases) EXPECT_EQ(nearestHueHandle(reds, c.angle), c.handle) << c.angle;
    EXPECT_EQ(hueBandReadout(reds), QStringLiteral("315°   345°   15°   45°"));
}

TEST(SpectrumEditorRules, ADragMovesTheGrabbedHandleUntilTheBandWouldTurnInvalid)
{
    HueSaturationSettings settings = HueSaturationSettings::neutral();
    settings.range = ColorRange::reds;
    int writes = 0;
    // The editor is given a getter and a setter in place of a session. Both work on the local
    // settings, so each accepted drag step is what the next one starts from, and writes counts the
    // calls to the setter.
    SpectrumEditor editor({[&] { return settings; },
                           [&](const HueSaturationSettings& s) {
                               settings = s;
                               ++writes;
                           }},
                          72);
    // At 360 pixels wide one pixel is one degree, so the x positions below can be read as angles.
    editor.resize(360, editor.sizeHint().height());
    const int y = editor.handleStrip().center().y();
    // A press at 10° grabs rangeEnd (15°); the same handle follows to 40° and
    // stays there when the pointer passes falloffEnd (45°).
    QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(10, y));
    EXPECT_DOUBLE_EQ(settings.bands.find(ColorRange::reds)->rangeEnd, 10);
    QTest::mouseMove(&editor, QPoint(40, y));
    // Built by hand so that the left button is in the set of held buttons, which is what marks a
    // move as part of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, y), editor.mapToGlobal(QPointF(40, y)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&editor, &move);
    EXPECT_DOUBLE_EQ(settings.bands.find(ColorRange::reds)->rangeEnd, 40);
    // 50° would carry rangeEnd past falloffEnd at 45°. The move is refused as a whole: the handle
    // stays at 40° and is not brought to the limit.
    QMouseEvent past(QEvent::MouseMove, QPointF(50, y), editor.mapToGlobal(QPointF(50, y)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&editor, &past);
    EXPECT_DOUBLE_EQ(settings.bands.find(ColorRange::reds)->rangeEnd, 40);
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(50, y));
    // The press, the accepted move and the refused move make three. It is a lower bound because
    // QTest::mouseMove may deliver a further move to 40°.
    EXPECT_GE(writes, 3); // also the refused change writes the settings once
    EXPECT_EQ(editor.readout()->text(), QStringLiteral("315°   345°   40°   45°"));
}

TEST(LevelsHandleRules, HandlesStopAtTheirNeighboursAndGammaFollowsItsPosition)
{
    const LevelRange identity = LevelRange::identity();
    // The fields run input black, gamma, input white, output black, output white.
    const LevelRange narrowed{100, 1, 150, 0, 255};
    struct Case {
        const char* name;
        LevelRange range;
        bool output;
        int handle;
        double x; // on a track 255 wide
        LevelRange expected;
    };
    // Input handles are 0 for black, 1 for gamma and 2 for white. With black at 100 and white at
    // 150, black dragged to 200 stops at 149 and white dragged to 20 stops at 101, so one level
    // always remains between them. Positions off the track count as its ends: -40 gives 0 and 900
    // gives 255. The output pair has no such limit, so output black may go to 200 while output
    // white is 100.
    const Case cases[] = {
        {"black stops below white", narrowed, false, 0, 200, {149, 1, 150, 0, 255}},
        {"white stops above black", narrowed, false, 2, 20, {100, 1, 101, 0, 255}},
        {"beyond the track's left end", identity, false, 0, -40, identity},
        {"beyond the right end", narrowed, false, 2, 900, {100, 1, 255, 0, 255}},
        {"gamma onto white gives the least gamma", identity, false, 1, 255, {0, 0.1, 255, 0, 255}},
        {"output black passes output white", {0, 1, 255, 0, 100}, true, 0, 200, {0, 1, 255, 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(movedLevelHandle(c.range, c.output, c.handle, c.x, 255), c.expected);
    }
    // The other extreme from the case above: at black's position gamma is large but still finite.
    EXPECT_NEAR(movedLevelHandle(identity, false, 1, 0, 255).gamma, 9.9658, 1e-4);
    // A round trip: the handle is put a quarter of the way along, at 63.75, and the gamma this
    // gives must place it there again. The result would drift during a drag if the two functions
    // did not invert each other.
    const LevelRange midway = movedLevelHandle(identity, false, 1, 255 * 0.25, 255);
    EXPECT_NEAR(levelHandlePositions(midway, false)[1], 255 * 0.25, 1e-9);
}

// Gives every test one opaque photo that is both the active and the selected layer, so the begin
// calls have a layer to edit. TearDown settles while f is still alive, because members are
// destroyed only after it returns.
struct AdjustmentSheetsTest : ::testing::Test {
    test::SessionFixture f;
    void SetUp() override
    {
        f.open({solidPhoto({200, 100, 50, 255})});
        f.s().setActiveLayerID(f.s().document()->layers.front().id);
        f.s().target.selectedLayerIDs.set(UuidSet{f.s().document()->layers.front().id});
    }
    void TearDown() override { settleAll(); }
    AdjustmentState& state() { return adjustmentState(f.s()); }
    // Hands out the layer's current image reference. Tests keep one from before an edit and
    // compare it later to see whether the layer still has the same image.
    gfx::ImageRef pixels() { return f.s().document()->layers.front().asset->image; }
};

TEST_F(AdjustmentSheetsTest, HueSaturationWritesWholeSettingsAndCommitsOneStep)
{
    // The edit is opened first and the sheet is then built over it; the sheet's controls change
    // this open edit in the session state.
    beginHueSaturation(f.s());
    ASSERT_TRUE(state().hueSaturation.get());
    const gfx::ImageRef before = pixels();
    {
        // The inner scope destroys the sheet before the final checks, which therefore look at the
        // session alone.
        HueSaturationSheet sheet(f.session);
        sheet.show();
        EXPECT_EQ(sheet.rangeMenu()->currentText(), "Master");
        EXPECT_FALSE(sheet.spectrum()->isVisibleTo(&sheet));
        EXPECT_FALSE(sheet.sampleButton(HueSampleMode::replace)->isVisibleTo(&sheet));
        EXPECT_TRUE(sheet.targetButton()->isVisibleTo(&sheet));

        // Typed numbers stay as typed; a slider change is rounded.
        typeIntoField(sheet.row(HueSaturationSheet::hue)->field(), "12.4");
        EXPECT_DOUBLE_EQ(state().hueSaturation.get()->settings.rangeHue(), 12.4);
        // Emitting the signal stands in for dragging the slider. The value is rounded to a whole
        // number, -20.6 to -21, unlike the typed 12.4 above.
        Q_EMIT sheet.slider(HueSaturationSheet::lightness)->changed(-20.6);
        EXPECT_DOUBLE_EQ(state().hueSaturation.get()->settings.rangeLightness(), -21);
        // "nan" changes nothing.
        typeIntoField(sheet.row(HueSaturationSheet::hue)->field(), "nan");
        EXPECT_DOUBLE_EQ(state().hueSaturation.get()->settings.rangeHue(), 12.4);

        // Reds shows the band tools; Colorize gives every range up for its defaults.
        sheet.rangeMenu()->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which QComboBox sends only for a person's
        // choice, so the test emits it itself.
        Q_EMIT sheet.rangeMenu()->activated(1);
        settleAll();
        EXPECT_EQ(state().hueSaturation.get()->settings.range, ColorRange::reds);
        EXPECT_TRUE(sheet.spectrum()->isVisibleTo(&sheet));
        EXPECT_TRUE(sheet.sampleButton(HueSampleMode::add)->isVisibleTo(&sheet));
        QTest::mouseClick(sheet.sampleButton(HueSampleMode::add), Qt::LeftButton);
        EXPECT_EQ(state().hueSampleMode.get(), HueSampleMode::add);
        // Sampling and targeting exclude each other: turning targeting on must clear the add mode
        // chosen just before.
        QTest::mouseClick(sheet.targetButton(), Qt::LeftButton);
        EXPECT_FALSE(state().hueSampleMode.get());
        EXPECT_TRUE(state().hueTargeting.get());
        QTest::mouseClick(sheet.colorizeBox(), Qt::LeftButton);
        settleAll();
        // Compares the whole settings, so the typed hue of 12.4, the lightness of -21 and the Reds
        // range must all have been replaced, not merely hidden.
        EXPECT_EQ(state().hueSaturation.get()->settings, HueSaturationSettings::colorizeDefaults());
        EXPECT_FALSE(sheet.rangeMenu()->isEnabled());
        EXPECT_EQ(sheet.row(HueSaturationSheet::saturation)->field()->text(), "25");

        // Return in a number field clamps its own row and applies the dialog.
        typeIntoField(sheet.row(HueSaturationSheet::saturation)->field(), "500", Qt::Key_Return);
        EXPECT_TRUE(sheet.isFinished());
        settleAll();
    }
    EXPECT_FALSE(state().hueSaturation.get());
    // One name in the list, although the dialog passed through several typed, dragged and clicked
    // changes.
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Hue/Saturation"});
    EXPECT_NE(pixels(), before);
    EXPECT_FALSE(state().hueTargeting.get());
}

TEST_F(AdjustmentSheetsTest, CancelLeavesTheLayerAsItWasAndRecordsNothing)
{
    // Taken once, before both passes: the Levels pass is compared with the image from before the
    // Hue/Saturation pass too.
    const gfx::ImageRef before = pixels();
    for (bool levels : {false, true}) {
        SCOPED_TRACE(levels ? "Levels" : "Hue/Saturation");
        if (levels) beginLevels(f.s());
        else beginHueSaturation(f.s());
        // Built only after the matching edit is open, as in the tests for each dialog, and held as
        // a Sheet so that the Escape and finish checks are shared.
        std::unique_ptr<Sheet> sheet = levels ? std::unique_ptr<Sheet>(new LevelsSheet(f.session))
                                              : std::unique_ptr<Sheet>(new HueSaturationSheet(f.session));
        sheet->show();
        // Fifty changes of one drag, previewed, then Escape.
        for (int v = 1; v <= 50; ++v) {
            if (levels) {
                // Starts from the settings now in the edit, so each step builds on the last.
                // Levels changes go through the session call and Hue/Saturation ones through the
                // sheet's slider; nothing settles in between, so the changes arrive as one burst.
                LevelsSettings s = state().levels.get()->settings;
                s.setCurrentRange({double(v), 1, 255, 0, 255});
                updateLevels(f.s(), s.channel, s.ranges, true);
            } else {
                Q_EMIT static_cast<HueSaturationSheet&>(*sheet).slider(HueSaturationSheet::hue)->changed(v);
            }
        }
        settleAll();
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        EXPECT_TRUE(sheet->isFinished());
        settleAll();
        EXPECT_FALSE(state().levels.get());
        EXPECT_FALSE(state().hueSaturation.get());
        EXPECT_EQ(pixels(), before); // the very same pixels
        EXPECT_TRUE(f.undoNames().empty());
    }
}

TEST_F(AdjustmentSheetsTest, LevelsFieldsKeepRangesValidAndResetEndsEverything)
{
    beginLevels(f.s());
    {
        LevelsSheet sheet(f.session);
        sheet.show();
        settleAll();
        EXPECT_EQ(sheet.field(LevelsSheet::inputBlack)->field()->objectName(), "levelsInputblack");
        // Input white is still 255, so a typed black of 255 is held one level below it, at 254.
        typeIntoField(sheet.field(LevelsSheet::inputBlack)->field(), "255");
        EXPECT_EQ(state().levels.get()->settings.ranges[0], (LevelRange{254, 1, 255, 0, 255}));

        // Green keeps a range of its own; Reset brings all four back and RGB.
        sheet.channelMenu()->setCurrentIndex(2);
        Q_EMIT sheet.channelMenu()->activated(2);
        settleAll();
        EXPECT_EQ(sheet.histogramPlot()->accessibleName(), "Original Green histogram");
        EXPECT_EQ(sheet.field(LevelsSheet::inputBlack)->field()->text(), "0");
        typeIntoField(sheet.field(LevelsSheet::gamma)->field(), "2.5");
        EXPECT_DOUBLE_EQ(state().levels.get()->settings.ranges[2].gamma, 2.5);
        QTest::mouseClick(sheet.sampleButton(LevelsSample::gray), Qt::LeftButton);
        settleAll();
        EXPECT_EQ(state().levels.get()->sampleMode, LevelsSample::gray);
        EXPECT_TRUE(sheet.sampleHint()->isVisibleTo(&sheet));
        QTest::mouseClick(sheet.resetButton(), Qt::LeftButton);
        settleAll();
        // Comparing with default settings covers both edited channels at once: the black of 254 in
        // RGB and the gamma of 2.5 in Green.
        EXPECT_EQ(state().levels.get()->settings, LevelsSettings{});
        EXPECT_FALSE(state().levels.get()->sampleMode);
        EXPECT_EQ(sheet.channelMenu()->currentText(), "RGB");

        // Reset left the settings neutral, so this gives OK a real change to record.
        typeIntoField(sheet.field(LevelsSheet::outputWhite)->field(), "128");
        // While the project is busy OK waits: the dialog and its edit stay open.
        f.s().setIsProjectBusy(true);
        // Called directly to reach the busy check whatever state the button is in; the real click
        // follows once the project is free.
        sheet.confirm();
        EXPECT_FALSE(sheet.isFinished());
        EXPECT_TRUE(state().levels.get());
        f.s().setIsProjectBusy(false);
        QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
        settleAll();
    }
    EXPECT_FALSE(state().levels.get());
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Levels"});
}

// The Preview toggle answers Alt-P, or the key the person gave "Toggle
// Levels preview" instead; then Alt-P does nothing.
TEST_F(AdjustmentSheetsTest, LevelsPreviewAnswersTheAssignedKey)
{
    beginLevels(f.s());
    {
        LevelsSheet sheet(f.session);
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        settleAll();
        // The plot takes the keys, not a number field, where a typed letter could be handled as
        // text.
        sheet.histogramPlot()->setFocus();
        const auto previewing = [&] { return state().levels.get()->preview; };
        ASSERT_TRUE(previewing());
        QTest::keyClick(sheet.histogramPlot(), Qt::Key_P, Qt::AltModifier);
        EXPECT_FALSE(previewing()) << "Alt-P toggles the preview";
        QTest::keyClick(sheet.histogramPlot(), Qt::Key_P, Qt::AltModifier);
        EXPECT_TRUE(previewing());

        // The shared settings serve the whole process. The override saved next has to be taken out
        // again by the empty save below, or later tests would find Alt-P unassigned.
        ShortcutSettings& settings = ShortcutSettings::shared();
        ASSERT_TRUE(settings.save({{"Canvas & Layers:Toggle Levels preview", {QStringLiteral("p"), option | shift}}}));
        QTest::keyClick(sheet.histogramPlot(), Qt::Key_P, Qt::AltModifier);
        EXPECT_TRUE(previewing()) << "Alt-P was given up";
        QTest::keyClick(sheet.histogramPlot(), Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_FALSE(previewing()) << "Alt-Shift-P is the toggle's key now";
        EXPECT_FALSE(sheet.previewBox()->isChecked());
        ASSERT_TRUE(settings.save({}));
        sheet.cancel();
        settleAll();
    }
    EXPECT_FALSE(state().levels.get());
}

TEST_F(AdjustmentSheetsTest, PanelsFollowTheEditsAndTheirCloseButtonCancels)
{
    QWidget window;
    beginLevels(f.s()); // open before the view: no panel until it changes
    AdjustmentPanels panels(f.session, &window);
    settleAll();
    EXPECT_FALSE(panels.levelsPanel()->isShown());
    cancelLevels(f.s());
    settleAll();

    beginHueSaturation(f.s());
    settleAll();
    ASSERT_TRUE(panels.hueSaturationPanel()->isShown());
    // The cast gives null for any other kind of sheet, so this also checks that the right dialog
    // was put in the panel.
    EXPECT_NE(qobject_cast<HueSaturationSheet*>(panels.openSheet()), nullptr);
    // The person closes the panel: the edit is cancelled.
    panels.hueSaturationPanel()->onClose();
    settleAll();
    EXPECT_FALSE(state().hueSaturation.get());
    EXPECT_FALSE(panels.hueSaturationPanel()->isShown());

    // Ended elsewhere (a second tab's menu, the session): the panel goes without a cancel.
    beginLevels(f.s());
    settleAll();
    ASSERT_TRUE(panels.levelsPanel()->isShown());
    LevelsSettings s;
    // White at 200 in place of 255 makes the edit differ from neutral, so that committing it
    // records a step.
    s.setCurrentRange({0, 1, 200, 0, 255});
    updateLevels(f.s(), s.channel, s.ranges, true);
    commitLevels(f.s());
    settleAll();
    EXPECT_FALSE(panels.levelsPanel()->isShown());
    // The Levels and Hue/Saturation edits cancelled earlier in this test must have left no step of
    // their own.
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Levels"});
}

} // namespace
} // namespace lv::ui
