#pragma once
// A stroke's coverage integrated continuously along its path on the
// graphics processor (the BrushCoverageProvider the stroke hands its
// segments to). Each pixel's coverage is worked out from the distance to the
// segments in floats and written as 8 bits. The processor's dabs walk the
// same polyline at the same spacing, and the two part only where the dabs
// are coarser (the tests hold each bound):
// - Soft tips: the dabs are 8-bit tips of a 25-stop profile, screened in 8
//   bits; along the stroke they stay within 5 levels of the integral, with
//   under 0.5 % of the pixels more than 1 level apart.
// - Upright layers: the tip images land on whole pixels, up to half a pixel
//   off the path, so an edge may sit where the integral's would be half a
//   pixel away (soft: within the coverage moved by a pixel, and moved by half
//   a pixel give or take 5 levels for tips up to 20 pixels, 9 measured for a
//   30-pixel tip in the window; hard: the area-sampled tip is within the
//   coverage moved by a pixel, and the stroke up to a pixel wider).
// - The ends: the integral counts a segment's ends as half a dab where the
//   dabs put a whole one at the start and may stop a spacing short of the
//   end; within the bound above for soft tips, a hard end moves up to a
//   spacing.
// Away from the rim hard tips agree exactly.
//
// The settled paint of each tile stays on the device for the stroke's life
// (its buffers are made by the tile's first run and deleted on the device's
// thread when the stroke lets the tile go); a run uploads its segments and
// reads back only the 8-bit coverage of the tiles it touched.

#include "paint/engine/BrushCoverageProvider.h"

#include <cstdint>

namespace lv::gpukernels {

class GpuBrushCoverage final : public BrushCoverageProvider {
public:
    // Whether the kernel can run here (path on, context made, program built);
    // a stroke that is to use the provider asks first.
    static bool isAvailable();

    Expected<std::unique_ptr<TileState>, PaintError> makeTile(int width, int height) override;
    Expected<void, PaintError> render(std::span<const Job> jobs, std::span<const PathSegment> permanent,
                                      std::span<const PathSegment> tail, const Run& run) override;
};

// The shared provider.
GpuBrushCoverage& gpuBrushCoverage();

// Bytes the provider has moved between processor and device so far
// (segments up, coverage back), for tests and benchmarks.
int64_t brushCoverageBytesMoved();

} // namespace lv::gpukernels
