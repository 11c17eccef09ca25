#pragma once
// The document both canvas benchmarks draw (the processor's canvas frames and
// the graphics processor's beside them): 8000 × 8000, 20 layers that take two
// pictures in turn, with normal, multiply, screen and overlay modes and every
// fourth layer at 70 % opacity, seen through a 1920 × 1080 view.

#include "model/CanvasDocument.h"
#include "platform/gfx/Blend.h"

#include <utility>

namespace lv::bench {

inline constexpr int canvasDocSide = 8000;
inline constexpr int canvasViewWidth = 1920, canvasViewHeight = 1080;
inline constexpr int canvasLayerCount = 20;

// A full-size picture of gradients, holes and stripes; `variant` moves them.
inline gfx::ImageRef canvasPicture(int variant)
{
    constexpr int side = canvasDocSide;
    auto bitmap = gfx::Bitmap::make(side, side, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < side; ++y) {
        uint8_t* row = bitmap->row(y);
        for (int x = 0; x < side; ++x) {
            const int a = ((x / 700 + y / 500 + variant) % 3 == 0) ? 0 : ((x + y * variant) >> 4) % 2 ? 255 : 180;
            row[4 * x] = uint8_t((x * 255 / side) * a / 255);
            row[4 * x + 1] = uint8_t((y * 255 / side) * a / 255);
            row[4 * x + 2] = uint8_t(((x ^ y) & 255) * a / 255);
            row[4 * x + 3] = uint8_t(a);
        }
    }
    return std::move(*bitmap).intoImage();
}

// The two pictures the layers share and the document made of them.
struct CanvasBenchScene {
    ImportedImage images[2];
    CanvasDocument document;

    CanvasBenchScene()
    {
        for (int i = 0; i < 2; ++i) images[i] = ImportedImage{canvasPicture(i + 1), nullptr, "Picture", nullptr};
        document.id = Uuid::random();
        document.width = document.height = canvasDocSide;
        const LayerBlendMode modes[] = {LayerBlendMode::normal, LayerBlendMode::multiply, LayerBlendMode::normal,
                                        LayerBlendMode::screen, LayerBlendMode::overlay};
        for (int i = 0; i < canvasLayerCount; ++i) {
            ImageLayer layer = ImageLayer::fromImportedImage(images[i % 2], 0, 0);
            layer.blendMode = modes[i % 5];
            layer.opacity = i % 4 == 3 ? 0.7 : 1;
            document.layers.push_back(std::move(layer));
        }
    }
};

} // namespace lv::bench
