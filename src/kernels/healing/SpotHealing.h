#pragma once
// Spot healing: repairs the masked pixels of a layer from their surroundings.
// Source healing looks around the hole for a displaced copy of the ring of
// pixels around it, copies that texture in and corrects it with the
// difference between target and source along the ring, spread across the
// hole by a membrane (harmonic) solve, so it meets the untouched pixels
// without a seam. Texture synthesis fills the hole with the membrane of the
// ring's own colours plus seeded grain as strong as the ring's fine detail.
// The result is blended in with the mask value times the opacity as weight.

#include "kernels/PixelBounds.h"
#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

// The healing brush's modes, by their stored index.
enum class HealingMode : int32_t {
    contentAware = 0,   // source healing, five rings of displacements
    createTexture = 1,  // texture synthesis
    proximityMatch = 2, // source healing, the two nearest rings, nearer ones favoured more
};

// Box of the non-zero bytes of a gray mask; all zero when there is none or a
// side is 0.
PixelBounds maskNonZeroBounds(gfx::PixelView mask) noexcept;

enum class HealResult : int32_t {
    done = 0,    // healed; also when the mask is empty or leaves no ring around it (then unchanged)
    failed = -1, // the work memory cannot be had or the buffers cannot be addressed; unchanged
};

// Heals, in place, the pixels whose byte in mask (rows of width bytes) is not
// 0, weighting each by (mask ÷ 255) × opacity. The same picture, mask, mode,
// opacity and seed always give the same pixels; pixels outside the mask are
// never written.
HealResult healMaskedRegion(gfx::MutablePixelView pixels, const uint8_t* mask, HealingMode mode, float opacity,
                            uint32_t seed) noexcept;

// Pixel labels of the working box.
enum : uint8_t { healOutside = 0, healRing = 1, healHole = 2 };

// Mean squared byte difference, over the ring pixels of the box at (boxX,
// boxY) of size boxWidth × boxHeight (labels: a byte per box pixel), between
// each pixel and the one displaced by (dx, dy). Infinite when the displaced box
// overlaps the box, leaves the picture, the box is empty or holds no ring.
double offsetRingDistance(gfx::PixelView pixels, const uint8_t* labels, int64_t boxX, int64_t boxY,
                          int64_t boxWidth, int64_t boxHeight, int64_t dx, int64_t dy) noexcept;

// Relaxes, in place, the hole pixels of a field of four floats per box pixel
// towards the harmonic interpolation of the ring values (successive
// over-relaxation, on coarser levels first when the box is large). Ring
// pixels never change; depth is 0 for the first level.
void solveMembrane(float* field, const uint8_t* labels, int64_t boxWidth, int64_t boxHeight, int depth) noexcept;

} // namespace lv::kernels
