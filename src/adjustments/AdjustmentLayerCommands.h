#pragma once
// Adjustment layers on the session: adding one of a kind, and editing one
// through the dialog of its kind. The edit renders the picture under the
// layer, opens the kind's dialog on it, shows each change on the layer itself
// and, on apply, keeps the new settings as one undo step ("Edit <kind>
// Adjustment"), or puts the old ones back on cancel.

#include "model/LayerAdjustment.h"
#include "platform/base/Uuid.h"

#include <optional>

namespace lv {

class EditorSession;

// The settings a new layer of the kind starts with; the Gradient Map runs from
// the foreground to the background colour, Grain and Add Noise draw a seed.
LayerAdjustment newLayerAdjustment(const EditorSession& session, AdjustmentKind kind);

// "New <kind> Adjustment": an adjustment layer above the active layer (inside
// an active folder), made active; then the edit of every kind but Invert.
void addAdjustmentLayer(EditorSession& session, AdjustmentKind kind);

// Writes a valid adjustment into an adjustment layer without recording; an
// invalid one, or a layer that is not an adjustment layer, changes nothing.
void setLayerAdjustment(EditorSession& session, const LayerAdjustment& adjustment, const Uuid& layerID);

// Starts the edit of an adjustment layer ("Edit Adjustment…", a double-click
// on its row): refused while documents may not be edited, for layers without
// an adjustment and for Invert layers, which have nothing to edit.
void beginAdjustmentLayerEdit(EditorSession& session, const Uuid& layerID);
// Sets the layer whose edit is prepared, cancelling the preparation of
// another; the session runs the preparation itself, and a failure or a
// cancellation clears the id again, so the session is never left locked.
void setAdjustmentEditingID(EditorSession& session, std::optional<Uuid> layerID);
// Ends a preparation that has not opened yet (the panel went away).
void cancelAdjustmentPreparation(EditorSession& session);

// The adjustment as the open dialog has it; none while no edit is open.
std::optional<LayerAdjustment> editedAdjustment(const EditorSession& session);
// Hand-overs from the dialogs: true when an adjustment edit took the call.
bool updateAdjustmentLayerPreview(EditorSession& session, bool preview);
bool finishAdjustmentEdit(EditorSession& session, bool commit);

} // namespace lv
