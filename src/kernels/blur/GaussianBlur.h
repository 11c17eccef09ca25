#pragma once
// The program's one Gaussian blur of 8-bit pixels: gray planes (effect
// coverage, masks) and premultiplied RGBA (the blur adjustment and filters),
// every channel blurred alike.
//
// The kernel is the sampled Gaussian exp(−k² / 2σ²) for k in −r...r with
// r = ceil(3.5σ), normalised to sum 1, applied along the rows and then along
// the columns in single precision; the result is rounded to the nearest
// level. Against the true Gaussian (the same sampled kernel without the cut,
// in double precision) every result lies within 1 level: the cut-off tails
// are 0.05 % of the mass, under 0.07 of a level on a full step, and the rest
// is the final rounding. (A cut at 3σ already strays by 2 levels from
// ImageMagick's blur on hard edges.)
// The cost per pixel grows with σ; no box or recursive approximation is used
// at any σ.

#include "platform/gfx/PixelView.h"

#include <cstdint>
#include <vector>

namespace lv::kernels {

// What lies beyond the picture's edges.
enum class BlurEdges : uint8_t {
    extend,      // the nearest edge pixel repeats (effects)
    transparent, // zero: blurs fade towards transparency at the border (the blur adjustment, filters)
};

// Half the kernel, w[0] at the centre to w[r] at the reach, normalised so that
// w[0] + 2·(w[1] + … + w[r]) = 1. Empty for a sigma that is not a positive
// finite number (no blur).
std::vector<float> gaussianHalfKernel(double sigma);

// Largest sigma the blur takes; larger ones are held to it (the kernel would
// outgrow any picture's use).
inline constexpr double gaussianMaxSigma = 2000;

// Blurs src into dst (same size; dst may be src). No blur (a copy) for a
// sigma that is not positive and finite. False when the views are not
// addressable, their formats or sizes differ (dst unchanged), or when the work memory
// cannot be had (dst then unspecified): a few hundred lines of a strip per
// thread, and a copy of the picture when dst is src. Runs in parallel over
// strips of columns and, when they are few, bands of rows.
// Both views gray8 or both rgba8Premultiplied.
[[nodiscard]] bool gaussianBlur(gfx::PixelView src, gfx::MutablePixelView dst, double sigma, BlurEdges edges);

namespace reference {
// The same sampled kernel, every output computed from scratch in double
// precision, channels interleaved `channels` apart; for tests.
std::vector<uint8_t> gaussianBlur(const std::vector<uint8_t>& src, int64_t width, int64_t height, int channels,
                                  double sigma, BlurEdges edges);
} // namespace reference

} // namespace lv::kernels
