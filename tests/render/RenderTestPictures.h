#pragma once
// Pictures, layers and documents for the render tests, and pixman as the
// independent composer their expected pictures are made with.

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "model/MaskPlacement.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "render/DocumentDrawing.h"

#include "support/PictureCompare.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lv::test {

// Premultiplied RGBA (or gray) pixels owned by the test.
struct Pixels {
    int width = 0, height = 0;
    bool gray = false;
    std::vector<uint8_t> bytes;

    Pixels() = default;
    Pixels(int w, int h, bool isGray = false) : width(w), height(h), gray(isGray), bytes(size_t(w) * h * (isGray ? 1 : 4)) {}
    explicit Pixels(const gfx::Image& image) : Pixels(image.width(), image.height(), image.isGray())
    {
        const gfx::PixelView v = image.pixels();
        const size_t row = size_t(width) * (gray ? 1 : 4);
        for (int y = 0; y < height; ++y) std::copy(v.row(y), v.row(y) + row, bytes.data() + y * row);
    }
    uint8_t* at(int x, int y) { return bytes.data() + (size_t(y) * width + x) * (gray ? 1 : 4); }
    const uint8_t* at(int x, int y) const { return bytes.data() + (size_t(y) * width + x) * (gray ? 1 : 4); }
    gfx::PixelView view() const
    {
        return {bytes.data(), uint64_t(width), uint64_t(height), uint64_t(width) * (gray ? 1 : 4),
                gray ? gfx::PixelFormat::gray8 : gfx::PixelFormat::rgba8Premultiplied};
    }
    gfx::ImageRef image() const
    {
        auto made = gfx::Image::copyOf(view());
        if (!made) throw std::runtime_error("image");
        return *made;
    }
};

// A smooth colour picture with alpha running from 0 to 255 across it;
// `variant` turns the colours so that two pictures differ everywhere.
inline Pixels gradient(int w, int h, int variant, bool opaque = false)
{
    Pixels p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;
            const int a = opaque ? 255 : int(std::lround(255 * std::fmod(u * 0.7 + v * 0.6 + 0.13 * variant, 1.0)));
            const double straight[3] = {std::fmod(u + 0.31 * variant, 1.0), std::fmod(v * 0.8 + 0.2 + 0.17 * variant, 1.0),
                                        std::fmod(0.5 * (u + v) + 0.4 * variant, 1.0)};
            uint8_t* px = p.at(x, y);
            for (int c = 0; c < 3; ++c) px[c] = uint8_t(std::lround(straight[c] * a));
            px[3] = uint8_t(a);
        }
    return p;
}

inline Pixels grayRamp(int w, int h, int variant = 0)
{
    Pixels p(w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *p.at(x, y) = uint8_t((x * 255 / std::max(1, w - 1) + variant * y * 7) % 256);
    return p;
}

inline ImageLayer pixelLayer(const Pixels& p, double x = 0, double y = 0, std::string name = "Layer")
{
    ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{p.image(), nullptr, name, nullptr}, x, y);
    return layer;
}

inline ImageLayer folderLayer(std::string name = "Folder")
{
    ImageLayer folder = ImageLayer::blank(std::move(name), 1, 1);
    folder.isGroup = true;
    return folder;
}

inline LayerMask maskOf(const Pixels& gray)
{
    auto asset = makeMaskAsset(gray.image());
    if (!asset) throw std::runtime_error("mask");
    return LayerMask{*asset, true, std::nullopt, true};
}

inline CanvasDocument document(int w, int h, std::vector<ImageLayer> layers)
{
    CanvasDocument doc;
    doc.id = Uuid::random();
    doc.width = w;
    doc.height = h;
    doc.layers = std::move(layers);
    return doc;
}

// The document flattened onto transparency at its own size.
inline Pixels flatten(const CanvasDocument& doc, const LayerDisplayHooks& hooks = {})
{
    auto context = gfx::Context::make(doc.width, doc.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!context) throw std::runtime_error("context");
    const auto drawn = drawDocumentLayers(doc, *context, hooks);
    EXPECT_TRUE(drawn) << (drawn ? "" : drawn.error().message);
    return Pixels(*std::move(*context).intoImage());
}

// ── pixman ──

inline pixman_image_t* pixmanImage(Pixels& p)
{
    return pixman_image_create_bits(p.gray ? PIXMAN_a8 : PIXMAN_a8b8g8r8, p.width, p.height,
                                    reinterpret_cast<uint32_t*>(p.bytes.data()), p.width * (p.gray ? 1 : 4));
}

// Composites `src` (with an optional a8 mask, or a solid opacity when the mask
// is null) into `dst` with pixman's operator, placed at (x, y).
inline void pixmanComposite(pixman_op_t op, Pixels src, const Pixels* mask, double opacity, Pixels& dst, int x = 0, int y = 0)
{
    pixman_image_t* s = pixmanImage(src);
    pixman_image_t* d = pixmanImage(dst);
    pixman_image_t* m = nullptr;
    Pixels maskCopy;
    if (mask) {
        maskCopy = *mask;
        m = pixmanImage(maskCopy);
    } else if (opacity < 1) {
        const pixman_color_t c{0, 0, 0, uint16_t(std::lround(opacity * 255) * 257)};
        m = pixman_image_create_solid_fill(&c);
    }
    pixman_image_composite32(op, s, m, d, 0, 0, mask ? x : 0, mask ? y : 0, x, y, src.width, src.height);
    pixman_image_unref(s);
    pixman_image_unref(d);
    if (m) pixman_image_unref(m);
}

// The gray picture scaled by a factor, rounded: an opacity folded into a mask.
inline Pixels scaledMask(const Pixels& gray, double factor)
{
    Pixels out = gray;
    for (uint8_t& v : out.bytes) v = uint8_t(std::lround(v * factor));
    return out;
}

inline ::testing::AssertionResult near(const Pixels& actual, const Pixels& expected, int tolerance, const std::string& name)
{
    return test::picturesNear(actual.view(), expected.view(), tolerance, name);
}

} // namespace lv::test
