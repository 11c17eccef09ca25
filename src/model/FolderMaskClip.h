#pragma once
// Clipping drawing to the masks of the folders that enclose a layer.

#include "model/LayerTransform.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"

#include <functional>
#include <optional>
#include <vector>

namespace lv {

// A folder's mask image and the transform that places it in the document;
// everything drawn inside the folder is clipped to it.
struct FolderMaskClip {
    gfx::ImageRef image;
    LayerTransform transform;
    // When `image` is a level of the mask (reduced `level` times), the
    // mask's own size: the level is laid on its own grid, not spread.
    int level = 0;
    int64_t maskWidth = 0, maskHeight = 0;

    // Narrows the context's clip to the mask placed by the transform, scaled
    // by `scale` about `centre` (document callers pass 1 and the box centre,
    // the canvas its view scale). Sets the interpolation quality from the
    // transform's sampling (none, low, high), which stays set; the current
    // transform is left as it was.
    void clip(gfx::Context& context, double scale, gfx::Point centre) const;
};

// Draws each id in order, clipped by the folder masks above it: walking up
// from its parent (at most 64 steps), each folder's clip is asked for once per
// call and applied nearest folder first inside a saved graphics state.
void drawWithAncestorMasks(const std::vector<Uuid>& ids, const std::function<std::optional<Uuid>(const Uuid&)>& parentOf,
                           const std::function<std::function<void(gfx::Context&)>(const Uuid&)>& folderClip,
                           gfx::Context& context, const std::function<void(const Uuid&)>& draw);

} // namespace lv
