#pragma once
// A stroke's coverage integrated continuously along its path on the
// graphics processor (the BrushCoverageProvider the stroke hands its
// segments to). Each pixel's coverage is worked out from the distance to the
// segments in floats and written as 8 bits; the processor's dabs are 8-bit
// tips placed at the spacing, so the two agree within a few levels along the
// stroke and at its rim (the tests allow 8 levels, and an edge of a pixel's
// width) rather than exactly.
//
// The settled paint of each tile stays with the stroke in processor memory
// and goes to the device for each run, so a tile never holds a device object
// and a stroke may outlive the device.

#include "paint/engine/BrushCoverageProvider.h"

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

} // namespace lv::gpukernels
