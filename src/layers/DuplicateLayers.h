#pragma once
// Copying layers with everything nested in them.

#include "model/ImageLayer.h"
#include "platform/base/Uuid.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace lv {

class EditorSession;

// The layer and everything nested in it.
std::unordered_set<Uuid> subtreeOf(const std::vector<ImageLayer>& layers, const Uuid& id);

// Copies each given layer with its subtree inside one change named `undoName`:
// new ids, links into the copied set redirected to the copies, " copy"
// appended to the given layers' names, each copy right after its original.
// The copies of the given layers end up selected, the copy of the active
// layer (or another copy) active. Never grows the document beyond the layer
// limit.
void duplicateLayers(EditorSession& session, const std::vector<Uuid>& ids, const std::string& undoName);

} // namespace lv
