#pragma once
// Drawing a whole layer with a blend mode. Every mode is drawn by our own
// kernels, so these succeed for all of them; they fail only when a bitmap
// cannot be made or a lazy image cannot produce its pixels.

#include "platform/base/Expected.h"
#include "platform/gfx/Blend.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"

#include <functional>

namespace lv::gfx {

// Blends what `draw` paints, as one layer: `draw` runs into a transparent
// colour bitmap of the context's size under the context's transform but
// without its clip (so it must apply the layer's own opacity), and the result
// is then blended over the context's present pixels with `mode` at full
// strength, inside the context's clip only.
Expected<void, ImageError> drawWithBlend(BlendMode mode, Context& context, const std::function<void(Context&)>& draw);

// Blends `image`, upright in `rect` of the context's user space, inside the clip.
Expected<void, ImageError> drawImageWithBlend(BlendMode mode, Context& context, const Image& image, const Rect& rect);

// Blends `image`, which has the bitmap's pixel size, into every pixel of the
// context's bitmap, ignoring its clip and transform.
Expected<void, ImageError> blendImageIntoBitmap(const Image& image, Context& context, BlendMode mode);

} // namespace lv::gfx
