#pragma once
// Whether the paint target (the active layer's pixels, or its mask when the
// mask is selected) can be edited now, and the message that tells the user
// why not. Pure reads of the session.

#include "platform/base/Uuid.h"

#include <optional>
#include <string>

namespace lv {

class EditorSession;

// A document edit may start, exactly one layer is selected, a folder or an
// empty target is painted only through its mask, a selection has an outline
// with area, the layer is visible with every folder above it, a selected mask
// exists and is on, and an adjustment layer is painted only on its mask.
bool canPaintTarget(const EditorSession& session);
// The first reason that applies, for a refused target; none when painting
// is possible, when no edit may start, or without an active layer.
std::optional<std::string> paintTargetProblem(const EditorSession& session);
// The layer and every folder above it are visible; false without a document.
bool isEffectivelyVisible(const EditorSession& session, const Uuid& layerID);

} // namespace lv
