#pragma once
// The flattened picture that a Photoshop file stores after its layers, which
// the image decoder imports as one picture. The Photoshop reader decodes it;
// this is the one place the image decoder asks for it.

#include "import/ImageDecoding.h"

#include <cstdint>
#include <span>

namespace lv {

// Upright, sRGB, premultiplied RGBA8. The reader checks the picture's size
// against importMaxSide and the pixel budget before it allocates.
Expected<gfx::ImageRef, ImageImportError> decodePhotoshopFlatImage(std::span<const uint8_t> bytes,
                                                                   int64_t pixelBudget);

} // namespace lv
