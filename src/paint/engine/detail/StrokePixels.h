#pragma once
// What the stroke's sources share about pixels: the two error results, the
// tile formats, copying rows, and laying the target's pixels, the selection
// and a clone image onto one tile's grid.

#ifndef LV_INSIDE_lv_paint_engine
#error "a private header of lv_paint_engine: include it from the library's own sources only"
#endif

#include "model/DocumentSelection.h"
#include "model/RasterSnapshot.h"
#include "paint/engine/BrushStroke.h"
#include "paint/engine/PaintError.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace lv::detail {

inline Unexpected<PaintError> failTooLarge() { return unexpected(PaintError::tooLarge()); }
inline Unexpected<PaintError> failRender() { return unexpected(PaintError::render()); }

inline gfx::PixelFormat formatOf(bool isMask) { return isMask ? gfx::PixelFormat::gray8 : gfx::PixelFormat::rgba8Premultiplied; }
// A gray level 0..1 as a byte, halves up.
inline uint8_t grayByte(double v)
{
    const double c = std::clamp(v, 0.0, 1.0);
    return static_cast<uint8_t>(std::floor(c * 255.0 + 0.5));
}

void fillGray(gfx::MutablePixelView view, uint8_t value);
// Copies the rows both views share (same format).
void copyRows(gfx::MutablePixelView dst, gfx::PixelView src);

// Lays the target's existing pixels onto a tile (raster pixels `tile`): the
// raster snapshot when the pixels came from painting, else the source image
// stretched over `sourceRect`, without interpolation; a mask's gray values
// replace what is there, a layer's pixels are copied.
Expected<void, PaintError> drawTargetInto(gfx::Bitmap& tile, const gfx::IntRect& tileRect, const gfx::ImageRef& source,
                                          const std::shared_ptr<const RasterSnapshot>& raster, const gfx::Rect& sourceRect,
                                          bool isMask);

// The selection's coverage over a tile, sampled at the centres of its pixels
// (placed in the document by pixelToDocument); none when nothing of the tile
// is selected.
std::optional<gfx::Bitmap> selectionOverTile(const SelectionClip& clip, const gfx::IntRect& tileRect,
                                             const gfx::AffineTransform& pixelToDocument);

// The clone image as it lands on a tile: the piece of it the tile needs (cut,
// or rendered on demand), sampled at the centres of the tile's pixels with
// bilinear filtering; none when the piece falls outside the image.
std::optional<gfx::Bitmap> clonePieceOverTile(const CloneSource& clone, const ClonePieceRenderer& render,
                                              const gfx::IntRect& tileRect, const gfx::AffineTransform& pixelToDocument,
                                              bool isMask);

// Samples `image` (gray or RGBA) at the centres of a width × height grid
// whose pixel (x, y) centre lands at image coordinates map(x + 0.5, y + 0.5),
// bilinear, zero outside the image; exact copies where the map is a whole
// pixel translation.
void sampleImage(gfx::MutablePixelView dst, gfx::PixelView image, const gfx::AffineTransform& map);

} // namespace lv::detail
