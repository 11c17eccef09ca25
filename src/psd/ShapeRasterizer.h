#pragma once
// Fills and strokes a vector outline into premultiplied RGBA pixels, for the
// shapes a Photoshop file describes only as outlines. Antialiased scanline
// coverage with the non-zero winding rule; strokes have miter joins (limit 10)
// and butt caps. Outlines that would take too many edges give nothing rather
// than a long wait.

#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"

#include <optional>

namespace lv::psd {

struct ShapeColor {
    double red = 0, green = 0, blue = 0; // sRGB, 0 to 1, opaque
};

struct ShapePaint {
    std::optional<ShapeColor> fill;
    std::optional<ShapeColor> stroke;
    double lineWidth = 1;
};

// Most line segments an outline may flatten into.
inline constexpr size_t maxShapeEdges = 4'000'000;

// The outline, moved by -origin, drawn into a transparent width × height image.
// Nothing when the outline is too complex or the image cannot be made.
std::optional<gfx::ImageRef> rasterizeShape(const gfx::Path& path, gfx::Point origin, int width, int height,
                                            const ShapePaint& paint);

} // namespace lv::psd
