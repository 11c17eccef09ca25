#pragma once
// The Dither filter on an image: pixelation into blocks, one pass of the
// dither kernel, the scan-line glow, and the enlargement back to full size
// with square or round pixels; and the glyph atlas of the ASCII style.

#include "filters/engine/DitherSettings.h"
#include "filters/engine/FilterError.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace lv {

// The dithered image, of the input's size (settings clamped first).
Expected<gfx::ImageRef, FilterError> applyDither(const gfx::ImageRef& image, const DitherSettings& settings);

// The characters drawn in a bold monospaced font into cells `textSize`
// pixels high and as wide as its "M", centred; each distinct character once,
// ordered by ink density (the share of full coverage), lightest first, equal
// densities in text order. Needs the GUI application's fonts: without them
// it fails as a render error.
struct GlyphAtlas {
    int32_t glyphWidth = 1;
    int32_t glyphHeight = 1;
    std::vector<uint8_t> masks;   // glyph after glyph, rows top down, 255 full ink
    std::vector<float> densities; // ascending
    std::vector<std::string> characters; // in atlas order
};
Expected<GlyphAtlas, FilterError> buildGlyphAtlas(std::string_view characters, int textSize);

} // namespace lv
