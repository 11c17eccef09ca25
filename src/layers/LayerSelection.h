#pragma once
// Changing which layers the user works on: the active layer and the selected
// layers. Each first settles the open edits of the old target through the
// session's registry (a text draft, which may refuse, then a free transform
// and a gradient) and refuses while a stroke runs.

#include "platform/base/Uuid.h"

#include <optional>
#include <unordered_set>

namespace lv {

class EditorSession;

void activateLayer(EditorSession& session, std::optional<Uuid> id);
// Replaces the selected layers; the preferred layer becomes active when it
// is among them, otherwise any of them.
void selectLayers(EditorSession& session, const std::unordered_set<Uuid>& ids, std::optional<Uuid> preferredActive);

} // namespace lv
