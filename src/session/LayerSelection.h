#pragma once
// Changing what the user works on: the tool, the active layer, the selected
// layers and the current tool's mode. Each first settles the edits of the old
// state (text draft, free transform, gradient, drafts of the selection tools).

#include "model/NavigationTool.h"
#include "platform/base/Uuid.h"

#include <optional>
#include <unordered_set>

namespace lv {

class EditorSession;

void selectTool(EditorSession& session, NavigationTool tool);
void activateLayer(EditorSession& session, std::optional<Uuid> id);
// Replaces the selected layers; the preferred layer becomes active when it
// is among them, otherwise any of them.
void selectLayers(EditorSession& session, const std::unordered_set<Uuid>& ids, std::optional<Uuid> preferredActive);
// The Tab key: the current tool's next mode.
void cycleToolMode(EditorSession& session);

// Mode commands of the marquee, lasso and shape tools: each drops the draft
// being drawn first.
void toggleMarqueeKind(EditorSession& session);
void toggleLassoKind(EditorSession& session);
void cycleShapeKind(EditorSession& session);

// The brush-tip slot of a tool: 1 the clone stamp, 2 the blur tool, 0 the rest.
int brushTipSlot(NavigationTool tool);

} // namespace lv
