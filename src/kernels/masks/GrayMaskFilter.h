#pragma once
// Box means by running sums and the guided filter that refines a soft mask
// along the edges of a guide picture. All arithmetic is single precision in a
// fixed order, so every path (scalar, vectorised, any number of threads) gives
// the same bits.

#include "kernels/masks/GrayMaskBuffer.h"
#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

// Horizontal box mean of every row of a width × height buffer, radius r ≥ 0:
// a running sum over 2r + 1 samples (positions outside the row repeat its end
// samples) divided by `divisor`. out and in must not overlap.
void boxMeanRows(float* out, const float* in, int64_t width, int64_t height, int64_t r, float divisor);

// The same along every column.
void boxMeanColumns(float* out, const float* in, int64_t width, int64_t height, int64_t r, float divisor);

// The guided filter of mask p with guide I (same size), box radius r ≥ 0 and
// regularisation eps; the result is clamped to 0..1. Errors only when the work
// memory cannot be had.
Expected<GrayFloatBuffer, gfx::ImageError> guidedFilter(const GrayFloatBuffer& p, const GrayFloatBuffer& I,
                                                        int64_t r, float eps);

// Refines a mask image against a guide image at a working resolution whose
// longer side is at most workingSide, with the box radius scaled the same way
// (at least 1), and returns a gray image of the mask's size. radius and
// workingSide must be finite and positive.
Expected<gfx::ImageRef, gfx::ImageError> guidedFilterGrayImage(const gfx::Image& mask, const gfx::Image& guide,
                                                               double radius, double workingSide);

// Blurs 8-bit gray pixels in place with three box means along every row and
// then three along every column (the box means above), the usual close match
// of a Gaussian of standard deviation `sigma`; positions beyond the border
// repeat the edge, and values are rounded to bytes between the two
// directions. The lines go through in bands, so the scratch stays small
// however large the pixels. False when that scratch cannot be had (the pixels
// may then be blurred along the rows only); no blur for a sigma that is not
// a positive number.
[[nodiscard]] bool blurGrayInPlace(gfx::MutablePixelView pixels, double sigma);

// The box mean of one line in plain running-sum form. The row pass runs the
// lines it cannot gather into full lanes through it, and it is the definition
// the vectorised passes are tested against.
namespace scalar {
void boxMeanLine(float* out, const float* in, int64_t n, int64_t stride, int64_t r, float divisor);
} // namespace scalar

} // namespace lv::kernels
