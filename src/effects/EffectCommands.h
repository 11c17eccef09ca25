#pragma once
// Session commands on whole effects: adding, selecting and opening the effect
// editor, closing it (Cancel puts the edited effect back), copying an effect
// to another layer, showing, hiding and removing. Every change of a layer's
// effects ends in setLayerEffects: one named undo step ("Add Stroke",
// "Hide Drop Shadow", ...). Refusals are silent.

#include "model/LayerEffects.h"
#include "platform/base/Uuid.h"

#include <optional>
#include <string>

namespace lv {

class EditorSession;

// Stores `effects` in the layer (the active one when layerID is none) as one
// step called `name`: refused when the document cannot be edited, an effect is
// invalid (nothing is clamped), the layer is a folder or has no pixels, or
// nothing changes. A value without effects stores none at all. Inside a
// parameter interaction on that layer under the same name, the open step
// takes the change.
void setLayerEffects(EditorSession& session, const LayerEffects& effects, std::optional<Uuid> layerID,
                     const std::string& name);

bool canAddLayerEffect(const EditorSession& session);
// The active layer's effects; empty when it has none.
LayerEffects activeLayerEffects(const EditorSession& session);
// The selected effect row when it names the active layer and an effect it has.
std::optional<LayerEffectSelection> selectedEffect(const EditorSession& session);

// "Add <kind>" on the active layer, then opens its editor (Cancel takes the
// new effect away again). An existing effect is only opened.
void addLayerEffect(EditorSession& session, LayerEffectKind kind);
// Selects the effect row (the layer becomes active and the only selected one,
// mask editing ends) and, with `open`, opens the editor on it.
void selectLayerEffect(EditorSession& session, LayerEffectKind kind, const Uuid& layerID, bool open);
// OK (commit) keeps the edits; Cancel puts the edited kind back as it was
// when the editor opened, as one "Cancel <kind>" step.
void closeEffectEditor(EditorSession& session, bool commit);

bool canCopyLayerEffect(const EditorSession& session, LayerEffectKind kind, const Uuid& sourceID, const Uuid& targetID);
// "Copy <kind>": the source's effect, whole, replaces the target's.
void copyLayerEffect(EditorSession& session, LayerEffectKind kind, const Uuid& sourceID, const Uuid& targetID);
// "Hide <kind>" / "Show <kind>".
void toggleLayerEffect(EditorSession& session, LayerEffectKind kind, const Uuid& layerID);
// "Remove <kind>" of the selected effect; closes its editor without putting anything back.
void removeSelectedEffect(EditorSession& session);

} // namespace lv
