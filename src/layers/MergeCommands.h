#pragma once
// Merge Down, Merge Group and Merge Layers: the command the merge menu items
// run, and the plan that names the item and decides whether it is enabled.

#include "render/LayerMerging.h"
#include "session/CommandOutcome.h"

#include <optional>

namespace lv {

class EditorSession;

// The merge the active layer and the selection call for; none while the
// document cannot be edited, without a document or an active layer, or when
// nothing mergeable is there (the menu item is then "Merge Down", disabled).
std::optional<MergePlan> mergePlan(const EditorSession& session);

// Ends a running free transform and opacity drag first, then replaces the
// plan's layers with one pixel layer, as one undo step named by the plan.
// Ignored without a plan; refused with the reason when the picture cannot
// be drawn whole; nothing to do (the caller beeps) when the new layer list
// could not be made. Nothing changes unless it is done.
CommandOutcome mergeLayers(EditorSession& session);

} // namespace lv
