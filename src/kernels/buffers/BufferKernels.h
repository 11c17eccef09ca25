#pragma once
// Small whole-buffer kernels: repairing colour above alpha, finding the box of
// visible pixels, and the alpha juggling of clipping stacks (save the base's
// alpha, make the base opaque, draw the clipped layers, put the alpha back).
//
// Conventions every kernel of this folder follows:
// - Buffers are caller-owned rows of premultiplied sRGB RGBA8 (bytes R, G, B,
//   A) or 8-bit gray, each with its own row bytes; bytes between the end of a
//   row's pixels and the next row are never read or written.
// - Image kernels take (pixels, parameters); buffer-pair kernels take the pixel
//   buffer, whose width and height govern, then the second buffer and its row
//   bytes; packed kernels take (pixels, count) over gap-free rows.
// - Rows top to bottom, pixels left to right; a per-pixel kernel's result
//   depends only on that pixel and its parameters. A colour kernel leaves a
//   pixel with alpha 0 untouched and never changes alpha.
// - Kernels keep no state, never throw and never start threads unless they
//   say so; a buffer whose rows cannot be addressed (rows shorter than their
//   pixels, a span beyond 64 bits, no data) is refused and left as it is.

#include "kernels/PixelBounds.h"
#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

// Every R, G, B above its pixel's A becomes A. Packed: count pixels.
void clampColorToAlpha(uint8_t* pixels, uint64_t count) noexcept;

// Box of every pixel with non-zero alpha; all zero when there is none.
[[nodiscard]] PixelBounds opaquePixelBounds(gfx::PixelView pixels) noexcept;

// Straight colour, fully opaque: colour un-premultiplied with integer
// rounding, alpha 255; transparent pixels become opaque black.
void unpremultiplyToOpaque(gfx::MutablePixelView pixels) noexcept;

// Takes the pixels as straight and opaque: colour premultiplied by the mask
// byte at the same place, alpha set to it.
void applyMaskAsAlpha(gfx::MutablePixelView pixels, const uint8_t* mask, uint64_t maskRowBytes) noexcept;

// Writes each pixel's alpha into the gray buffer at the same place.
void extractAlphaChannel(gfx::PixelView pixels, uint8_t* gray, uint64_t grayRowBytes) noexcept;

// How colour planes stand beside their alpha plane.
enum class PlaneColour : uint8_t {
    straight,  // premultiplied here: gfx::premultiply(v, a)
    overWhite, // already laid over white (v = s·a/255 + 255 − a): max(0, v + a − 255)
};

// Premultiplied pixels from planes of count red, green, blue and alpha bytes;
// no alpha plane makes every pixel opaque, its colour the planes' bytes.
// Packed: count pixels. Nothing is written without the pixels or a colour plane.
void interleavePlanes(uint8_t* pixels, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                      const uint8_t* alpha, PlaneColour colour, uint64_t count) noexcept;

} // namespace lv::kernels
