#pragma once
// Merge Down, Merge Group and Merge Layers: the command the merge menu items
// run, and the plan that names the item and decides whether it is enabled.

#include "render/LayerMerging.h"

#include <optional>

namespace lv {

class EditorSession;

// The merge the active layer and the selection call for; none while the
// document cannot be edited, without a document or an active layer, or when
// nothing mergeable is there (the menu item is then "Merge Down", disabled).
std::optional<MergePlan> mergePlan(const EditorSession& session);

enum class MergeOutcome : uint8_t {
    merged,
    nothingToMerge, // no plan: nothing happened and nothing is shown
    failed,         // the picture or the new layer list could not be made: nothing changed; the caller
                    // beeps, and a picture's failure leaves its reason in the brushError notice
};

// Ends a running free transform and opacity drag first, then replaces the
// plan's layers with one pixel layer, as one undo step named by the plan.
MergeOutcome mergeLayers(EditorSession& session);

} // namespace lv
