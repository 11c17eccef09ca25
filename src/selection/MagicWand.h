#pragma once
// The magic wand: the region of similar colour around a click, or every
// pixel of that colour, outlined into a selection. The picture to sample is
// taken on the main thread; the fill and the outline run on the selection
// worker while the project is busy.

#include "model/CanvasDocument.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"
#include "selection/MaskOutlines.h"
#include "selection/SelectionSettings.h"

#include <functional>
#include <optional>

namespace lv {

class EditorSession;
enum class SelectionMode : uint8_t;

// The pixels the wand samples, document-sized: the visible picture of all
// layers, or the active layer's own pixels alone (no mask, opacity, blend
// mode or visibility) as the canvas places them; transparent elsewhere.
// None without an active layer with pixels.
Expected<std::optional<gfx::ImageRef>, MaskOutlineError> wandSourceImage(const EditorSession& session,
                                                                         const CanvasDocument& document,
                                                                         bool sampleAllLayers);

// The outline of the pixels matching the colour sampled at the point (the
// pixel under it, its 3 × 3 or 5 × 5 neighbourhood); none when the point lies
// outside or nothing matches.
Expected<std::optional<gfx::Path>, MaskOutlineError> magicWandPath(const gfx::Image& image, const WandSettings& settings,
                                                                   gfx::Point point);

// The wand's click: samples, fills and outlines in the background, then
// stores "Magic Wand" (or combines by the mode); a click that selects
// nothing deselects in New mode. `done` runs when it is over.
void selectWithMagicWandNow(EditorSession& session, SelectionMode mode, gfx::Point point, std::function<void()> done);

} // namespace lv
