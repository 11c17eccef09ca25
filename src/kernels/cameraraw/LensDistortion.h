#pragma once
// Radial (barrel or pincushion) distortion by inverse mapping with bilinear
// sampling, for the Lens Correction filter and the optics step of raw
// development.

#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

// Writes every destination pixel from the source (same width and height,
// separate memory): the destination pixel at offset d from the centre samples
// the source at d × (1 − k·|d|² / R²), R the centre-to-corner distance.
// k = 0 copies; k > 0 pulls the samples toward the centre (the picture swells,
// undoing barrel distortion); k < 0 pushes them outward, and samples beyond
// the source count as transparent black. Overlapping buffers or different
// sizes are refused. Rows are shared out over the parallel loop.
void resampleLensDistortion(gfx::PixelView source, gfx::MutablePixelView destination, double k) noexcept;

// Rows [firstRow, endRow) of the same resampling, on the calling thread: the
// bytes the whole-picture call writes into those rows. Callers that split
// the work themselves give each part its own range; ranges beyond the
// picture are cut to it.
void resampleLensDistortionRows(gfx::PixelView source, gfx::MutablePixelView destination, double k, uint64_t firstRow,
                                uint64_t endRow) noexcept;

} // namespace lv::kernels
