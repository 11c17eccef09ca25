#pragma once
// The outline of a shape kind and the picture of a shape style: what the shape
// tool, Photoshop shape import and the re-rendering of a resized shape layer
// draw. Colours are sRGB; the picture is premultiplied RGBA, transparent
// outside the shape.

#include "model/LayerShape.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"

#include <cstdint>

namespace lv {

// The ellipse inscribed in `rect`, or (any other kind) the rectangle with
// corners rounded by the radius, which is limited to half the shorter side;
// a negative or NaN radius counts as 0.
gfx::Path makeShapePath(ShapeKind kind, const gfx::Rect& rect, double cornerRadius);

// Largest picture a shape is rendered into.
inline constexpr int64_t maxShapeImagePixels = 200'000'000;

// The style drawn into a transparent pixelWidth × pixelHeight picture whose
// drawing area is areaWidth × areaHeight units (the same as the picture except
// while the shape tool commits): rectangles and ellipses filled with the
// non-zero rule over the whole area, lines stroked with round caps at least
// one pixel wide between their two ends (absent ends: the area's corners
// inset by half the line width). Antialiased. Fails for a colour, line width
// or end that is not finite, a picture over maxShapeImagePixels, or memory.
Expected<gfx::ImageRef, gfx::ImageError> renderShapeImage(const LayerShapeStyle& style, int64_t pixelWidth,
                                                          int64_t pixelHeight, double areaWidth, double areaHeight);
inline Expected<gfx::ImageRef, gfx::ImageError> renderShapeImage(const LayerShapeStyle& style, int64_t pixelWidth,
                                                                 int64_t pixelHeight)
{
    return renderShapeImage(style, pixelWidth, pixelHeight, double(pixelWidth), double(pixelHeight));
}

} // namespace lv
