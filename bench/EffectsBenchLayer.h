#pragma once
// The layer the effects benchmarks draw: soft-edged shapes of varying
// coverage (a sine pattern cut at zero), carrying all six layer effects.

#include "model/LayerEffects.h"
#include "platform/gfx/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace lv::bench {

// `seed` shifts the pattern sideways, so patches of one size differ.
inline gfx::ImageRef effectsLayerPicture(int w, int h, int seed = 0)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::sin((x + seed) * 0.01) * std::cos(y * 0.013) * 400;
            const uint8_t a = uint8_t(std::clamp(d, 0.0, 255.0));
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = a, p[1] = uint8_t(a / 2), p[2] = uint8_t(a / 3), p[3] = a;
        }
    return std::move(*bitmap).intoImage();
}

// Stroke, drop shadow, colour overlay, inner shadow, outer and inner glow.
inline LayerEffects allSixEffects()
{
    LayerEffects e;
    e.stroke = StrokeEffect{}, e.stroke->size = 6;
    e.shadow = ShadowEffect{}, e.shadow->distance = 20, e.shadow->blur = 20;
    e.colorOverlay = ColorOverlayEffect{}, e.colorOverlay->opacity = 0.3;
    e.innerShadow = InnerShadowEffect{};
    e.outerGlow = OuterGlowEffect{};
    e.innerGlow = InnerGlowEffect{};
    return e;
}

} // namespace lv::bench
