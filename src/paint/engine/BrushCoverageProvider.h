#pragma once
// Where a stroke's coverage can come from instead of dabs: a provider that
// integrates coverage continuously along the smoothed path (the graphics
// processor's form). The stroke hands it the path as straight segments, the
// settled ones and the replaceable tail apart, and the tiles they reach; the
// provider keeps what is settled per tile and writes each tile's 8-bit
// coverage, which the stroke then turns into pixels as it does for dabs.

#include "paint/engine/BrushSettings.h"
#include "paint/engine/PaintError.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/PixelView.h"

#include <memory>
#include <span>

namespace lv {

// A straight piece of the smoothed path in document coordinates; equal ends
// stand for a click.
struct PathSegment {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

class BrushCoverageProvider {
public:
    virtual ~BrushCoverageProvider() = default;

    // What the provider keeps for one tile between runs (settled paint).
    class TileState {
    public:
        virtual ~TileState() = default;
    };
    virtual Expected<std::unique_ptr<TileState>, PaintError> makeTile(int width, int height) = 0;

    struct Job {
        TileState* state = nullptr;
        gfx::IntRect tile;               // raster pixels
        gfx::MutablePixelView coverage;  // the tile's coverage, written by the run
    };
    struct Run {
        gfx::AffineTransform pixelToDocument;
        BrushSettings settings;
        double canvasWidth = 0, canvasHeight = 0;
        double spacing = 0; // the dab spacing, in document pixels, that the deposit matches
    };
    // Adds the permanent segments to every job's settled paint and writes its
    // coverage: settled paint with the tail shown over it.
    virtual Expected<void, PaintError> render(std::span<const Job> jobs, std::span<const PathSegment> permanent,
                                              std::span<const PathSegment> tail, const Run& run) = 0;
};

} // namespace lv
