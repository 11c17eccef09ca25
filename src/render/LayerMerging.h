#pragma once
// Merging layers into one pixel layer that looks as they looked together:
// which layers a merge takes (Merge Down, Merge Group, Merge Layers) and the
// new layer list with the merged layer in the anchor's place.

#include "model/CanvasDocument.h"
#include "platform/base/Expected.h"
#include "platform/base/Uuid.h"
#include "render/DocumentDrawing.h"
#include "render/RenderError.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace lv {

inline constexpr const char* mergeDownTitle = "Merge Down";
inline constexpr const char* mergeGroupTitle = "Merge Group";
inline constexpr const char* mergeLayersTitle = "Merge Layers";

struct MergePlan {
    std::vector<Uuid> ids;             // drawn into the result, document order
    std::unordered_set<Uuid> removed;  // deleted by the merge
    std::string name;                  // of the merged layer
    std::optional<Uuid> parent;        // the folder that will hold it
    Uuid anchor;                       // whose place in the stack it takes
    std::string action;                // the title, also the undo name
};

// The merge the selection calls for: fewer than two selected layers merge
// the active folder (Merge Group) or the active layer onto the next lower
// sibling (Merge Down); more merge the selection with the contents of its
// folders (Merge Layers). None when nothing mergeable is there.
std::optional<MergePlan> mergePlan(const CanvasDocument& document, const Uuid& activeLayerID,
                                   const std::unordered_set<Uuid>& selectedLayerIDs);

struct MergedLayers {
    std::vector<ImageLayer> layers; // the document's new layer list
    Uuid mergedID;                  // the new layer, to make active
};

struct MergeError {
    enum class Code : uint8_t { render, invalidTree };
    Code code = Code::render;
    std::string message;
};

// The layers after the merge. The merged layers are drawn as the user sees
// them (layers hidden by a folder outside the merge stay hidden) onto
// transparency at the canvas size, cropped to their visible pixels. A picture
// that cannot be drawn fails, and the caller changes nothing.
Expected<MergedLayers, MergeError> mergeLayers(const CanvasDocument& document, const MergePlan& plan,
                                               const LayerDisplayHooks& hooks = {});

// Crops a picture to its pixels with alpha above 0 and fits `transform` (which
// places the whole picture) to the crop; unchanged when nothing or everything
// is visible.
struct CroppedImage {
    gfx::ImageRef image;
    LayerTransform transform;
};
Expected<CroppedImage, RenderError> cropImageToOpaqueBounds(const gfx::ImageRef& image, const LayerTransform& transform);

} // namespace lv
