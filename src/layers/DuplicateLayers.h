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

// Copies each given layer (the outermost of the selection: a layer inside
// another given folder comes with it) with its subtree inside one change
// named `undoName`: new ids, links into the copied subtree redirected to the
// copies, " copy" appended to the given layers' names, each copy directly
// above its original. Copies of several layers then gather as one block in
// the folder of the topmost of them, directly above it, in the order of the
// layers they copy. The copies end up selected; active is the copy of the
// active layer when that was given, else the copy of the first given layer.
// Never grows the document beyond the layer limit.
void duplicateLayers(EditorSession& session, const std::vector<Uuid>& ids, const std::string& undoName);

} // namespace lv
