#pragma once
// Film grain fixed in document space, and the vignette frame. Both work in
// place on premultiplied RGBA8 rows on the calling thread.

#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

struct FilmGrainSettings {
    uint32_t seed = 0;
    double amount = 0;    // percent; above 100 acts as 100
    double size = 1;      // grain cell in noise units; 0 or less acts as 1
    double roughness = 0; // percent: 0 the coarse octave alone, 100 the fine one
    double originX = 0;   // noise position of the buffer's top-left corner
    double originY = 0;
    double scale = 1;     // noise units per pixel
};

// Monochrome value-noise grain, strongest in the midtones. The noise at a
// pixel depends only on (x + 0.5) × scale + origin, so a reduced preview and
// the full render show the same grain.
void addFilmGrain(gfx::MutablePixelView pixels, const FilmGrainSettings& settings) noexcept;

struct VignetteSettings {
    bool paintTransparent = false; // lay the colour over transparent pixels too
    double rectX = 0, rectY = 0, rectWidth = 0, rectHeight = 0; // the frame, in buffer pixels
    double amount = 0;    // percent
    double midpoint = 0;  // percent
    double roundness = 0; // -100 rectangular .. 100 elliptical
    double feather = 0;   // percent, at least 5 in effect
    double highlights = 0; // percent: positive spares bright pixels
    double red = 0, green = 0, blue = 0; // vignette colour, 0..1
};

void applyVignette(gfx::MutablePixelView pixels, const VignetteSettings& settings) noexcept;

} // namespace lv::kernels
