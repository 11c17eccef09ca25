#pragma once
// The active layer's mask shown by itself over the whole canvas as a gray
// picture: the value the mask has outside its image everywhere, the mask at
// its placement (or the layer's frame) over it, and while a brush or gradient
// paints that mask, the mask as painted so far. The context's user space is
// document pixels.

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "platform/gfx/Context.h"
#include "render/CanvasSources.h"

namespace lv {

void drawMaskAlone(gfx::Context& context, const ImageLayer& layer, const CanvasDocument& document,
                   const CanvasLiveSources& live);

} // namespace lv
