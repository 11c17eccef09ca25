// The effect commands and the editor's controls on a headless session: each
// change one named undo step, one interaction one step, refusals silent.
#include "color/ColorPalette.h"
#include "color/ColorState.h"
#include "effects/EffectCommands.h"
#include "effects/EffectParameters.h"
#include "effects/EffectsState.h"
#include "layers/AppearanceCommands.h"
#include "layers/LayerState.h"
#include "selection/SelectionTools.h"

#include "support/LayerCommandFixture.h"

#include <cmath>

namespace lv {
namespace {

// Every test starts from the same document with "a" selected: two pixel layers, a folder and a
// layer without an asset. Commands that take no layer id act on the selected layer, so the order
// of calls within a test matters.
class EffectCommands : public test::LayerCommandTest {
protected:
    void SetUp() override
    {
        // A blank layer comes with an asset; dropping it gives a layer that is no folder and yet
        // has no pixels, the second kind that must refuse effects.
        ImageLayer empty = ImageLayer::blank("empty", 10, 10);
        empty.asset.reset();
        open({test::pixelLayer("a"), test::pixelLayer("b"), test::folderLayer("folder"), empty});
        select({"a"});
    }
    // Looks the layer up by name on each call, so it reads the state after the latest command,
    // undo or redo. Dereference it only where the layer is known to have effects.
    const std::optional<LayerEffects>& effectsOf(const std::string& name) const { return layer(name).effects; }
};

TEST_F(EffectCommands, EachCommandIsOneNamedStep)
{
    // Adding also opens the editor on the new effect, which is why the distance below needs no
    // layer or kind.
    addLayerEffect(session, LayerEffectKind::shadow);
    EXPECT_EQ(effectsState(session).effectsEditing.get(), (LayerEffectSelection{id("a"), LayerEffectKind::shadow}));
    // The original is an empty value and not a missing one: the layer had no effects, but the
    // editor is open. Once closed, the state holds no original at all.
    EXPECT_EQ(effectsState(session).effectsEditingOriginal.get(), LayerEffects{});
    setDropShadowDistance(session, 12);
    // Closing with true keeps the edits and records nothing itself: in the names below "Hide"
    // follows "Edit" directly.
    closeEffectEditor(session, true);
    toggleLayerEffect(session, LayerEffectKind::shadow, id("a"));
    EXPECT_EQ(effectsOf("a")->shadow->enabled, false);
    toggleLayerEffect(session, LayerEffectKind::shadow, id("a"));
    EXPECT_EQ(effectsOf("a")->shadow->enabled, true) << "shown again is explicit";
    // The copy makes the target layer active and selects the copied effect there.
    // removeSelectedEffect further down depends on this, since it is told neither layer nor kind.
    copyLayerEffect(session, LayerEffectKind::shadow, id("a"), id("b"));
    EXPECT_EQ(effectsOf("b")->shadow, effectsOf("a")->shadow);
    EXPECT_EQ(session.activeLayerID(), id("b"));
    EXPECT_EQ(selectedEffect(session), (LayerEffectSelection{id("b"), LayerEffectKind::shadow}));
    EXPECT_FALSE(effectsState(session).effectsEditing.get()) << "a copy selects without opening";
    removeSelectedEffect(session);
    EXPECT_FALSE(effectsOf("b")) << "the last effect removed leaves no effects at all";
    EXPECT_FALSE(layerState(session).effectSelection.get());
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Add Drop Shadow", "Edit Drop Shadow", "Hide Drop Shadow",
                                                     "Show Drop Shadow", "Copy Drop Shadow", "Remove Drop Shadow"}));
    // The removal touched only "b", so after a full undo and redo "a" must again hold the shadow
    // with its edited distance of 12.
    undoAll();
    EXPECT_FALSE(effectsOf("a"));
    redoAll();
    EXPECT_EQ(effectsOf("a")->shadow->distance, 12);
}

// Both ways of deleting must give way to the selected effect row. The passes share one session, so
// each has to leave the layer without effects and without a selection for the next.
TEST_F(EffectCommands, DeleteWithAnEffectRowSelectedRemovesThatEffectOnly)
{
    for (const bool fromTheLayerMenu : {false, true}) {
        SCOPED_TRACE(fromTheLayerMenu ? "the layer menu's Delete" : "the Delete key");
        addLayerEffect(session, LayerEffectKind::stroke);
        closeEffectEditor(session, true);
        // The last argument tells whether the editor opens as well; false only selects the row.
        selectLayerEffect(session, LayerEffectKind::stroke, id("a"), false);
        // A pixel selection does not take the key from the selected effect.
        session.updateDocument([](CanvasDocument& doc) {
            gfx::Path square;
            square.addRect({0, 0, 4, 4});
            doc.selection = DocumentSelection{square, true, 0};
        });
        if (fromTheLayerMenu) deleteSelectedLayersOrMask(session);
        else performDelete(session);
        // The unchanged list shows that the layer owning the effect was not deleted in its place.
        EXPECT_EQ(layerNames(), (std::vector<std::string>{"a", "b", "folder", "empty"}));
        EXPECT_FALSE(effectsOf("a"));
        EXPECT_EQ(undoNames().back(), "Remove Stroke");
        EXPECT_FALSE(layerState(session).effectSelection.get());
        // Clears the pixel selection so that the next pass begins from the same state as the
        // first.
        session.updateDocument([](CanvasDocument& doc) { doc.selection.reset(); });
    }
}

// Cancelling is a recorded step of its own: the add and the edit stay in the history, and a third
// step restores what the editor found when it opened.
TEST_F(EffectCommands, CancelPutsTheEditedKindBack)
{
    addLayerEffect(session, LayerEffectKind::shadow);
    setDropShadowBlur(session, 7);
    closeEffectEditor(session, false);
    EXPECT_FALSE(effectsOf("a")) << "cancelling a new effect takes it away";
    EXPECT_FALSE(effectsState(session).effectsEditing.get());
    EXPECT_FALSE(effectsState(session).effectsEditingOriginal.get());
    EXPECT_FALSE(layerState(session).effectSelection.get());
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Add Drop Shadow", "Edit Drop Shadow", "Cancel Drop Shadow"}));

    // Adding a kind the layer has only opens it; again while open, nothing.
    addLayerEffect(session, LayerEffectKind::stroke);
    closeEffectEditor(session, true);
    // Counted after the stroke exists and its editor is closed. The first call below then opens
    // the editor and the second finds it open; neither may add a step.
    const size_t steps = undoNames().size();
    addLayerEffect(session, LayerEffectKind::stroke);
    addLayerEffect(session, LayerEffectKind::stroke);
    EXPECT_EQ(undoNames().size(), steps);
    EXPECT_TRUE(effectsState(session).effectsEditing.get());
}

TEST_F(EffectCommands, ASliderDragIsOneStepAndBadValuesAreDropped)
{
    addLayerEffect(session, LayerEffectKind::stroke);
    const size_t before = undoNames().size();
    // Between begin and end, changes to the parameters gather into a single undo step.
    beginEffectParameterEdit(session);
    // The last pass sets 50 × 2 = 100, the value the step must end on.
    for (int i = 1; i <= 50; ++i) setStrokeEffectSize(session, i * 2);
    endEffectParameterEdit(session);
    EXPECT_EQ(effectsOf("a")->stroke->size, 100);
    ASSERT_EQ(undoNames().size(), before + 1);
    EXPECT_EQ(undoNames().back(), "Edit Stroke");
    // One undo has to skip all the values in between and land on 4, the size the stroke had when
    // it was added.
    undo(session);
    EXPECT_EQ(effectsOf("a")->stroke->size, 4);
    redo(session);

    // Any other recorded step closes the interaction first.
    beginEffectParameterEdit(session);
    setStrokeEffectOpacity(session, 50);
    // The blend mode is recorded while the interaction is still open, so the opacity of 50 becomes
    // a step before it and the 40 starts another one after it.
    setActiveLayerBlendMode(session, LayerBlendMode::multiply);
    setStrokeEffectOpacity(session, 40);
    endEffectParameterEdit(session);
    const std::vector<std::string> names = undoNames();
    // Stops the test here if there are fewer names, because names.end() - 3 would otherwise point
    // before the vector.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"Edit Stroke", "Layer Blend Mode", "Edit Stroke"}));

    const size_t steps = undoNames().size();
    // Values out of range are dropped, not clamped. NaN needs its own case: it compares false with
    // every bound, so a check such as "below 0 or above 500" would let it through.
    for (const double bad : {501.0, -1.0, double(NAN), double(INFINITY)}) setStrokeEffectSize(session, bad);
    setStrokeEffectOpacity(session, 100.5);
    setStrokeEffectSize(session, effectsOf("a")->stroke->size); // unchanged
    EXPECT_EQ(undoNames().size(), steps);
    // Opacity is set in percent and stored as a fraction: the 40 from above is kept as 0.4, and
    // the refused 100.5 has not replaced it.
    EXPECT_EQ(effectsOf("a")->stroke->opacity, 0.4);
    // The upper bound itself is allowed: 500 is stored where 501 was refused.
    setStrokeEffectSize(session, 500);
    EXPECT_EQ(effectsOf("a")->stroke->size, 500);
}

TEST_F(EffectCommands, StoringRefusesFoldersLayersWithoutPixelsAndInvalidValues)
{
    LayerEffects glow;
    glow.outerGlow = OuterGlowEffect{};
    // The target is the id passed in, not the selected layer: "a" is still selected while the
    // folder and the empty layer refuse.
    setLayerEffects(session, glow, id("folder"), "Add Outer Glow");
    setLayerEffects(session, glow, id("empty"), "Add Outer Glow");
    // Copied from a glow that is accepted further down, so the NaN size is the only reason for
    // this refusal.
    LayerEffects bad = glow;
    bad.outerGlow->size = double(NAN);
    setLayerEffects(session, bad, id("a"), "Edit Outer Glow");
    EXPECT_TRUE(undoNames().empty());
    select({"folder"});
    EXPECT_FALSE(canAddLayerEffect(session));
    addLayerEffect(session, LayerEffectKind::stroke);
    EXPECT_TRUE(undoNames().empty());

    setLayerEffects(session, glow, id("a"), "Add Outer Glow");
    // Storing a value with no effect in it clears the layer's optional, so "no effects" has one
    // form in the document.
    setLayerEffects(session, LayerEffects{}, id("a"), "Remove Outer Glow");
    EXPECT_FALSE(effectsOf("a").has_value()) << "an empty value stores no effects";
    EXPECT_FALSE(canCopyLayerEffect(session, LayerEffectKind::outerGlow, id("a"), id("a")));
}

TEST_F(EffectCommands, APickerSessionIsOneStepAndItsCancelRecordsNothing)
{
    // A new overlay starts with red at 1, the colour the cancelled picker has to bring back.
    addLayerEffect(session, LayerEffectKind::colorOverlay);
    const size_t before = undoNames().size();
    openEffectColorPicker(session, LayerEffectKind::colorOverlay);
    ASSERT_TRUE(colorState(session).colorPicker.get());
    for (double hue : {0.0, 120.0, 240.0}) {
        // Setting the picker's colour does not reach the layer by itself; applyPickerColorToEffect
        // carries it over. The last hue, 240 at brightness 0.5, gives blue 127.5, stored as 128 /
        // 255.
        colorState(session).colorPicker.get()->hsb.set({hue, 1, 0.5});
        applyPickerColorToEffect(session);
    }
    EXPECT_EQ(effectsOf("a")->colorOverlay->blue, 128.0 / 255) << "0.5 × 255 rounds half away from zero";
    closeColorPicker(session, false);
    EXPECT_EQ(effectsOf("a")->colorOverlay->red, 1);
    // The three colours applied were only shown: cancelling restores the old one and leaves the
    // history as long as before.
    EXPECT_EQ(undoNames().size(), before);

    openEffectColorPicker(session, LayerEffectKind::colorOverlay);
    colorState(session).colorPicker.get()->hsb.set({120, 1, 1});
    applyPickerColorToEffect(session);
    // Cancelling the editor cancels the picker with it and puts the colour back.
    closeEffectEditor(session, false);
    EXPECT_FALSE(colorState(session).colorPicker.get());
    EXPECT_EQ(undoNames().back(), "Cancel Color Overlay");
    EXPECT_FALSE(effectsOf("a"));
}

// Undo and redo restore the document only: an editor whose effect they take
// away closes (its picker cancelled, nothing put back, nothing recorded); one
// whose effect they only change stays open on the document's values.
TEST_F(EffectCommands, TheEditorClosesWhenHistoryTakesItsEffectAway)
{
    bool pickerClosed = false;
    // Stands in for the service that closes the picker and notes the call. No picker is opened in
    // this test, so the flag alone tells whether closing the editor asked for it.
    effectsState(session).services.closeEffectColorPicker = [&](EditorSession&, bool commit) {
        EXPECT_FALSE(commit);
        pickerClosed = true;
    };
    addLayerEffect(session, LayerEffectKind::shadow);
    setDropShadowDistance(session, 12);
    ASSERT_EQ(undoNames(), (std::vector<std::string>{"Add Drop Shadow", "Edit Drop Shadow"}));
    // Forgets calls made while the effect was added and edited; only those caused by undo count
    // from here.
    pickerClosed = false;
    // Takes back the edit but not the add: the shadow still exists, so the editor stays and reads
    // the default distance from the document.
    undo(session);
    EXPECT_EQ(effectsState(session).effectsEditing.get(), (LayerEffectSelection{id("a"), LayerEffectKind::shadow}));
    EXPECT_EQ(editedLayerEffects(session).shadow->distance, ShadowEffect{}.distance);
    EXPECT_FALSE(pickerClosed);

    undo(session);
    EXPECT_FALSE(effectsOf("a"));
    EXPECT_FALSE(effectsState(session).effectsEditing.get());
    EXPECT_FALSE(effectsState(session).effectsEditingOriginal.get());
    EXPECT_TRUE(pickerClosed);
    EXPECT_TRUE(undoNames().empty());
    // The two are the add and the edit. A cancel step recorded on closing would have replaced
    // them.
    EXPECT_EQ(session.project.history.future().size(), 2u) << "closing records nothing and keeps the redo steps";
    redo(session);
    EXPECT_TRUE(effectsOf("a")->shadow);
    EXPECT_FALSE(effectsState(session).effectsEditing.get()) << "redo does not reopen the editor";

    // The edited layer itself gone (a deletion undone away, a new document): closed the same way.
    selectLayerEffect(session, LayerEffectKind::shadow, id("a"), true);
    ASSERT_TRUE(effectsState(session).effectsEditing.get());
    open({test::pixelLayer("other")});
    EXPECT_FALSE(effectsState(session).effectsEditing.get());
}

} // namespace
} // namespace lv
