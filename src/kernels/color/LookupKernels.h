#pragma once
// Table-driven colour kernels over packed runs of premultiplied RGBA8 pixels
// (row bytes exactly 4 × width, or a contiguous part of such a buffer):
// per-channel curves, a 3-D colour cube, and the four-channel histogram.
// Callers that want parallel work split the run into disjoint parts; the
// tables are read only and may be shared by concurrent calls, the histogram
// bins may not.

#include <array>
#include <cstdint>
#include <span>

namespace lv::kernels {

// Red entries 0..255, green 256..511, blue 512..767: the output for each
// straight input level as a fraction of full scale. Values outside 0..1 are
// allowed; results are clamped.
using ChannelTables = std::array<float, 768>;

// Maps each straight channel level through its table with linear
// interpolation between entries, premultiplied back under the pixel's alpha.
void applyChannelLUTs(uint8_t* pixels, uint64_t count, const ChannelTables& tables) noexcept;

// Colour cube of dimension n (at least 2): n³ entries of four floats (red,
// green, blue, alpha; only the first three are read), entry (r, g, b) at
// index r + n·g + n²·b. Maps straight colour through it with trilinear
// interpolation. A cube shorter than 4·n³ floats, or n below 2, is refused.
void applyColorCubeLUT(uint8_t* pixels, uint64_t count, std::span<const float> cube, int32_t n) noexcept;

// Combined (the mean of the three channels, not luminance), red, green and
// blue histograms of 256 bins each, in that order.
using HistogramBins = std::array<double, 1024>;

// Adds each visible pixel's weight (alpha / 255, times mask / 255 when a mask
// is given: one byte per pixel in pixel order, 255 fully selected) to the bin
// of each straight channel level, and a third of it to the combined bin.
void accumulateHistogram(const uint8_t* pixels, const uint8_t* mask, uint64_t count, HistogramBins& bins) noexcept;

// fl(…fl(fl(x + d) + d)… + d) with n additions in double precision, for
// x ≥ 0 and d > 0, in far fewer than n steps. The histogram adds counted runs
// with it.
[[nodiscard]] double repeatedSum(double x, double d, uint64_t n) noexcept;

} // namespace lv::kernels
