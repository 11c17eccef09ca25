/*
 * Builds small images, layers, masks, brushes and strokes, and reads pixels and coverage back out
 * of them. An image goes into a layer, the layer and brush settings go into a stroke, the test
 * adds points, and the readers then look at the result image or at the tiles' coverage. Where the
 * engine reports an error as a value, the helpers throw it as std::runtime_error, so tests can use
 * the returned objects directly. The readers check no bounds: coordinates must lie inside the
 * image.
 */
#pragma once
// Small layers, masks and readers for the painting engine's tests.

#include "model/ImageLayer.h"
#include "model/MaskPlacement.h"
#include "paint/engine/BrushStroke.h"
#include "platform/gfx/Image.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace lv::test {

using Rgba = std::array<uint8_t, 4>;

// `c` is stored byte for byte in a premultiplied format, so its colors must already be scaled by
// alpha: half-transparent red is {128, 0, 0, 128}, not {255, 0, 0, 128}.
inline gfx::ImageRef solidImage(int w, int h, Rgba c)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    if (!bitmap) throw std::runtime_error(bitmap.error().message);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) bitmap->row(y)[4 * x + k] = c[size_t(k)];
    return std::move(*bitmap).intoImage();
}

inline gfx::ImageRef grayImage(int w, int h, uint8_t v)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::gray8);
    if (!bitmap) throw std::runtime_error(bitmap.error().message);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->row(y)[x] = v;
    return std::move(*bitmap).intoImage();
}

// A pixel layer showing `image` at (x, y), one document pixel per image pixel.
inline ImageLayer layerWith(const gfx::ImageRef& image, double x = 0, double y = 0)
{
    ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{image, nullptr, "Paint", nullptr}, x, y);
    layer.name = "Paint";
    return layer;
}

inline ImageLayer emptyLayer(double width, double height)
{
    ImageLayer layer = ImageLayer::blank("Empty", width, height);
    return layer;
}

// Sets only the asset; the mask's other members keep their defaults.
inline LayerMask maskOf(const gfx::ImageRef& gray)
{
    auto asset = makeMaskAsset(gray);
    if (!asset) throw std::runtime_error(asset.error().message);
    LayerMask mask;
    mask.asset = *asset;
    return mask;
}

// Colors run from 0 to 1, black by default. Settings without a parameter here, such as `erasing`,
// are changed on the returned value.
inline BrushSettings brush(double diameter, double hardness, double opacity = 1, std::array<double, 3> color = {0, 0, 0})
{
    BrushSettings s;
    s.diameter = diameter;
    s.hardness = hardness;
    s.opacity = opacity;
    s.red = color[0];
    s.green = color[1];
    s.blue = color[2];
    return s;
}

inline std::unique_ptr<BrushStroke> makeStroke(const ImageLayer& layer, const BrushSettings& settings, int64_t canvasWidth,
                                               int64_t canvasHeight, bool isMask = false, bool coversCanvas = true)
{
    // The two flags change places: here they come last so they can have defaults. Swapped bools
    // would still compile.
    auto stroke = BrushStroke::make(layer, isMask, settings, coversCanvas, canvasWidth, canvasHeight);
    if (!stroke) throw std::runtime_error(stroke.error().message());
    return std::move(*stroke);
}

inline Rgba rgbaAt(const gfx::Image& image, int x, int y)
{
    // The factor 4 holds for RGBA images only; gray ones go through grayAt.
    const gfx::PixelView v = image.pixels();
    const uint8_t* p = v.row(uint64_t(y)) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

inline uint8_t grayAt(const gfx::Image& image, int x, int y) { return image.pixels().row(uint64_t(y))[x]; }

// The stroke's pixels at a raster pixel: its tile's image, else the target's
// own pixels (through the result's raster).
inline gfx::ImageRef resultImage(const BrushStroke& stroke)
{
    auto result = stroke.renderResult();
    if (!result) throw std::runtime_error(result.error().message());
    return result->asset.image;
}

// Sum of every tile's coverage, in whole dabs (255 = one pixel fully covered).
inline double coverageSum(const BrushStroke& stroke)
{
    // Partial coverage adds up: two pixels at 128 and 127 count as 1.0.
    double sum = 0;
    for (const int64_t key : stroke.tileKeys())
        if (const auto cov = stroke.tileCoverage(key))
            for (uint64_t y = 0; y < cov->height; ++y)
                for (uint64_t x = 0; x < cov->width; ++x) sum += cov->row(y)[x];
    return sum / 255.0;
}

// The coverage at a raster pixel (0 where no tile or coverage exists).
inline uint8_t coverageAt(const BrushStroke& stroke, int64_t x, int64_t y)
{
    // The quotient picks the tile and the remainder the pixel in it: x = tileSize + 3 is column 3
    // of tile 1. Both coordinates must be 0 or more, since C++ division rounds toward zero and -1
    // would land in tile 0 with remainder -1.
    const int64_t key = stroke.tileKey(x / BrushStroke::tileSize, y / BrushStroke::tileSize);
    const auto cov = stroke.tileCoverage(key);
    if (!cov) return 0;
    return cov->row(uint64_t(y % BrushStroke::tileSize))[x % BrushStroke::tileSize];
}

} // namespace lv::test
