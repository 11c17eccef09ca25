// One session through every kind of layer edit, then back and forth through
// the whole history: undoing everything gives the first document back by
// value, redoing everything the last one.

#include "layers/AppearanceCommands.h"
#include "layers/ClippingCommands.h"
#include "layers/DeleteCommands.h"
#include "layers/DuplicateLayers.h"
#include "layers/FolderCommands.h"
#include "layers/LayerCommands.h"
#include "masks/MaskCommands.h"
#include "support/LayerCommandFixture.h"
#include "transform/FlipCommands.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

namespace lv {
namespace {

using test::pixelLayer;

class LayerEditingRoundTrip : public test::LayerCommandTest {};

TEST_F(LayerEditingRoundTrip, UndoAllRestoresTheFirstDocumentAndRedoAllTheLast)
{
    open({pixelLayer("Base", 0, 0, 40, 30), pixelLayer("Top", 50, 10, 20, 20)});
    const CanvasDocument first = *session.document();

    select({"Top"});
    addBlankLayer(session);
    renameLayer(session, *session.activeLayerID(), "Paint");
    toggleLayerVisibility(session, id("Paint"));
    moveActiveLayer(session, -1);
    select({"Top"});
    toggleClippingMask(session, id("Top"));
    addUniformMask(session, false);
    setActiveLayerOpacity(session, 0.5);
    setActiveLayerBlendMode(session, LayerBlendMode::multiply);
    beginTransformEdit(session, true);
    transformState(session).transformEdit.modify([](std::optional<TransformEdit>& edit) { edit->draft.origin.x += 7; });
    commitTransformEdit(session);
    duplicateLayers(session, {id("Top")}, "Duplicate Layer");
    select({"Base", "Top"});
    groupSelectedLayers(session);
    select({"Top"});
    flipLayers(session, true);
    flipCanvas(session, false);
    moveLayerOutOfFolder(session);
    select({"Top copy"});
    deleteSelectedLayers(session);
    select({"Folder 1"});
    ungroupActiveFolder(session);

    const std::vector<std::string> expected = {
        "New Blank Layer", "Rename Layer",     "Hide Layer",       "Reorder Layers",
        "Create Clipping Mask", "Add Hide-All Mask", "Layer Opacity", "Layer Blend Mode",
        "Transform Layer", "Duplicate Layer",  "Group Layers",     "Flip Horizontal",
        "Flip Canvas Vertical", "Move Layer",  "Delete Layer",     "Ungroup Layers",
    };
    EXPECT_EQ(undoNames(), expected);
    const CanvasDocument last = *session.document();
    EXPECT_NE(last, first);

    undoAll();
    EXPECT_EQ(*session.document(), first);
    redoAll();
    EXPECT_EQ(*session.document(), last);
}

} // namespace
} // namespace lv
