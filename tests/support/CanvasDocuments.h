#pragma once
// Documents for the canvas's tests, host and benchmarks: layers of patterned
// pixels (so that a picture shows where each document pixel lands) and
// selections of a chosen outline size.

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace lv::test {

// Opaque pixels whose colour changes with every document pixel in a
// checkered way: (x + y) odd pixels dark, even ones light, tinted by the seed.
inline gfx::ImageRef makePatternImage(int width, int height, int seed = 0)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    if (!bitmap) throw std::runtime_error(bitmap.error().message);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap->row(y);
        for (int x = 0; x < width; ++x) {
            const bool odd = ((x + y) & 1) != 0;
            row[4 * x + 0] = static_cast<uint8_t>(odd ? 30 : 220);
            row[4 * x + 1] = static_cast<uint8_t>(odd ? 40 + (seed * 37) % 90 : 200);
            row[4 * x + 2] = static_cast<uint8_t>(odd ? 60 : 120 + (seed * 53) % 120);
            row[4 * x + 3] = 255;
        }
    }
    return std::move(*bitmap).intoImage();
}

inline ImageLayer makePatternLayer(int width, int height, int seed = 0, double x = 0, double y = 0)
{
    ImportedImage asset{makePatternImage(width, height, seed), nullptr, "Layer " + std::to_string(seed + 1), nullptr};
    ImageLayer layer = ImageLayer::fromImportedImage(std::move(asset), x, y);
    layer.name = "Layer " + std::to_string(seed + 1);
    return layer;
}

inline CanvasDocument makeCanvasDocument(int64_t width, int64_t height)
{
    CanvasDocument doc;
    doc.id = Uuid::random();
    doc.width = width;
    doc.height = height;
    return doc;
}

// A closed polygon of about `elements` path elements: a star whose points
// wobble round the centre, filling most of the box.
inline gfx::Path makeWobblyOutline(const gfx::Rect& box, size_t elements)
{
    gfx::Path path;
    const size_t points = elements < 3 ? 2 : elements - 1; // one move, lines, one close
    const double cx = box.midX(), cy = box.midY();
    for (size_t i = 0; i < points; ++i) {
        const double a = 2 * 3.141592653589793 * static_cast<double>(i) / static_cast<double>(points);
        const double r = (i % 2 == 0) ? 0.48 : 0.40;
        const gfx::Point p{cx + r * box.width() * std::cos(a), cy + r * box.height() * std::sin(a)};
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

} // namespace lv::test
