#pragma once
// Resampling of images: the three interpolation qualities of drawing and a
// whole-image high-quality resize.
//
// none: the nearest pixel. low: bilinear. high: Lanczos-3 (sinc windowed by
// sinc, three lobes), widened by the reduction factor when an image is made
// smaller so that every source pixel contributes (a proper reduction filter);
// under a rotation or shear the image is first reduced that way to about the
// drawn size and then sampled with a Catmull-Rom bicubic. Outside the image the
// edge pixels repeat; colour images are filtered premultiplied and the
// overshoot of the filter is clamped (alpha to 0..255, colour to its alpha).

#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace lv::gfx {

enum class InterpolationQuality : uint8_t { none, low, high };

// The whole of `src` resized with the high-quality filter to width × height
// (either format); rows run in parallel.
Expected<Bitmap, ImageError> resizeHighQuality(const PixelView& src, int64_t width, int64_t height);

// Writes into `dst` the part of `src` that the rectangle (x, y, dst.width /
// scaleX, dst.height / scaleY) of source pixels covers, resized with the
// high-quality filter: dst pixel (i, j) is centred on source point
// (x + (i + 0.5) / scaleX, y + (j + 0.5) / scaleY). Formats must match.
void resampleRegionHighQuality(const PixelView& src, double x, double y, double scaleX, double scaleY, Bitmap& dst);

// How an image drawn turned and smaller (with the high-quality filter) is
// reduced before it is sampled: the whole image (width × height) resized to
// its drawn size rounded up (`scaleX`, `scaleY`: drawn pixels per image pixel
// along its axes, at most 1), `fullWidth` × `fullHeight` pixels; a drawing
// makes only the `cells` of that grid over the part it shows (`seen`, image
// pixels) and 2 around, so that a region drawn alone is that region of the
// whole drawing. A size within rounding of a whole number is that number: the
// scale comes from inverting a mapping twice, and a side of 120 at 75 %
// rounded up to 91 instead of 90 moved every reduced pixel.
struct TurnedReduction {
    int64_t fullWidth = 1, fullHeight = 1;
    IntRect cells;
};
TurnedReduction turnedReduction(int64_t width, int64_t height, double scaleX, double scaleY, const Rect& seen);

// The largest factor reduceInTransparency takes.
inline constexpr int maxReductionFactor = 64;

// A colour image reduced by `factor` (a power of two from 2 to maxReductionFactor)
// to ⌈w / factor⌉ × ⌈h / factor⌉ in one pass of the high-quality filter as if
// transparent pixels surrounded it, so that its edges fade: the pixels of
// resizing the image, padded to multiples of the factor and framed by 4 ·
// factor transparent pixels, by 1 / factor and cutting the frame's 4 reduced
// pixels off (exactly when halving; within a level for larger factors, whose
// rows' weights are taken in fixed point), without making the framed copy or
// the larger result. Rows run in parallel.
Expected<Bitmap, ImageError> reduceInTransparency(const PixelView& src, int factor);

// reduceInTransparency(src, 2): the image halved, filtered as if framed by 8
// transparent pixels.
Expected<Bitmap, ImageError> halveInTransparency(const PixelView& src);

// The builds of the high-quality filter's inner loop and of unrotated bilinear
// sampling's column pass this processor can run, the plain one ("scalar")
// first and the widest last. The one in use is the widest the kernels'
// instruction set allows (kernelInstructionSet()). All give the same bytes.
std::vector<std::string_view> availableResampleKernels();
// Makes later resampling use the named build ("" for the chosen one again);
// false when this processor has no such build. For tests.
bool forceResampleKernelsForTesting(std::string_view name);

} // namespace lv::gfx
