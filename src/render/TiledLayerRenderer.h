#pragma once
// Drawing layers whose pixels are a raster snapshot (a base image plus painted
// patches) without flattening them: the base at a level from the downsample
// cache with holes where patches lie, and the patched areas as pre-cut pieces
// of the same level from the tiled piece cache. Clips are snapped to whole
// device pixels with antialiasing off, so a hole and the piece that fills it
// cover the same device pixels: no seam, no pixel drawn twice.
//
// The same machinery draws a layer under a brush stroke that is still being
// made: pieces of the visible stroke cells, built at each draw, laid over the
// layer's stored pixels.
//
// Drawing space: after the layer's placement the layer box is
// D = (−w/2, −h/2, w, h) with source rows running down it, as contexts do.

#include "model/ImportedImage.h"
#include "model/LayerBlendMode.h"
#include "model/LayerTransform.h"
#include "model/RasterSnapshot.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Geometry.h"
#include "render/TiledPieceCache.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lv {

struct TiledGeometry {
    gfx::Rect destination;   // D: where the whole source pixel space lands in the drawing space
    gfx::Size sourceSize;    // W, H
    int level = 0;           // downsample level of base pixels
    double deviceScale = 1;  // device pixels per user unit before the layer's placement
    LayerSampling sampling = LayerSampling::high;
    gfx::Rect visible;       // the part of the source pixel space the clip can show

    // Where source rectangle r lands in the drawing space.
    gfx::Rect map(const gfx::Rect& r) const;
};

// The rectangle moved to the nearest device-pixel edges, or unchanged when the
// context's transform is not axis-aligned.
gfx::Rect snappedToDevicePixels(const gfx::Rect& rect, const gfx::Context& context);

// Narrows the clip to map(r) minus every mapped excluded rectangle that meets
// r, all snapped; turns antialiasing off (call inside a saved state).
void clipExcluding(const gfx::Rect& r, const std::vector<gfx::Rect>& excluded, const TiledGeometry& geometry,
                   gfx::Context& context);

// Draws a plain full-resolution image filling source rectangle r at the
// geometry's level, leaving the excluded rectangles untouched.
void drawImageAtLevel(const gfx::ImageRef& image, const gfx::Rect& r, const std::vector<gfx::Rect>& excluded,
                      const TiledGeometry& geometry, gfx::Context& context);

// Draws the snapshot's base at the level and its cached pieces, the raster's
// pixel grid lying at `offset` in the geometry's source space. Alpha, blend
// mode and interpolation are the caller's.
void drawSnapshot(const std::shared_ptr<const RasterSnapshot>& raster, const TiledGeometry& geometry,
                  gfx::Context& context, gfx::Point offset = {});

// A whole layer whose pixels are a snapshot: its box scaled by `scale`
// centred on `centre` of the context's user space, rotated and mirrored by
// the transform, with the mode and alpha; `mask` (gray, covering the layer
// box) clips it.
void drawSnapshotLayer(const std::shared_ptr<const RasterSnapshot>& raster, const LayerTransform& transform,
                       LayerBlendMode mode, const gfx::ImageRef& mask, gfx::Context& context, gfx::Point centre,
                       double scale, double alpha);

// ── Layers under a stroke in progress ──

// The stroke canvas: W × H pixels; the layer's (or mask's) stored raster lies
// at `sourceRect`; patches replace what lies under them (RGBA for pixels,
// gray for a mask).
struct StrokeCanvas {
    int64_t width = 0, height = 0;
    gfx::Rect sourceRect;
    std::vector<BrushPatch> patches;
};

// The layer's stored pixels: a plain image or a snapshot (at most one).
struct StoredPixels {
    gfx::ImageRef image;
    std::shared_ptr<const RasterSnapshot> raster;
};

// How far a reduced colour stroke piece's pixels reach past its cell, in
// stroke pixels, when the level is drawn at `levelScale` device pixels a
// level pixel: the pixels the drawing of the cell reads are then as the
// whole canvas reduced gives them (the piece margin when that is less).
double strokePieceReach(int level, double levelScale);

// The pieces of the stroke canvas at `level` whose cells meet `visible`
// (stroke pixels): the cells cover the patches grown by `margin`, and each
// piece's pixels cover its cell grown by `reach`.
std::vector<TiledPiece> strokePieces(const StrokeCanvas& stroke, const StoredPixels& pixels, const gfx::Rect& visible,
                                     int level, double margin, double reach);

// The layer as the stroke paints it: stored pixels with the patches over them,
// `mask` (gray, covering sourceRect) clipping inside sourceRect only.
void drawStrokeLayer(const StrokeCanvas& stroke, const StoredPixels& pixels, const LayerTransform& transform,
                     gfx::Point centre, double scale, double alpha, LayerBlendMode mode, const gfx::ImageRef& mask,
                     gfx::Context& context);

// The stroke canvas over `area` (whole stroke pixels) as the pieces above
// hold it: the stored pixels there with the first `patchCount` patches laid
// over them in order, a patch on part pixels as the pieces lay it. Nothing
// when the area is empty or too large for one piece.
gfx::ImageRef strokeCanvasPart(const StrokeCanvas& stroke, const StoredPixels& pixels, const gfx::IntRect& area,
                               size_t patchCount);

// The layer seen through its mask as the stroke paints it (gray patches over
// the stored mask, white where the layer has no mask).
void drawMaskStrokeLayer(const StrokeCanvas& stroke, const ImportedImage* storedMask, const StoredPixels& pixels,
                         gfx::Point centre, double scale, double alpha, const LayerTransform& transform,
                         LayerBlendMode mode, gfx::Context& context);

// The mask a stroke paints, shown alone as gray: the stored mask over
// sourceRect, the patches over it and `background` beyond it as pieces (the
// stroke canvas reduced as the zoom calls for, as the layer seen through the
// mask takes them), the stored mask drawn as a layer where no piece lies.
void drawMaskStrokeAlone(const StrokeCanvas& stroke, const ImportedImage* storedMask, double background,
                         const LayerTransform& transform, gfx::Point centre, double scale, gfx::Context& context);

// A folder's or an adjustment layer's mask as a stroke paints it, laid as
// coverage into a gray context that already holds the stored mask's: inside
// each piece's interior (snapped to device pixels) what was there makes way
// for the stroke canvas (the stored mask over sourceRect, the patches over
// it, nothing beyond it) reduced `level` times and sampled with `quality`,
// the stored mask's own sampling, so that where nothing is painted the
// pieces show what the stored mask showed.
// `keptOut`: a rectangle (stroke pixels) whose device pixels the pieces leave
// as they are.
void drawMaskStrokeCoverage(const StrokeCanvas& stroke, const ImportedImage* storedMask, const LayerTransform& transform,
                            int level, gfx::InterpolationQuality quality, gfx::Context& context,
                            const std::optional<gfx::Rect>& keptOut = std::nullopt);

// The level of a folder's or an adjustment layer's mask as a stroke paints it
// within the mask's box (sourceRect): the stored level (`storedLevel`, the
// mask reduced `level` times on its own grid) with the stroke's pieces laid
// in where they paint, each piece's interior from the stroke canvas reduced
// as the pieces are, so that where nothing is painted it holds the stored
// level's values. A mask drawn turned and smaller is resized as one image
// before it is sampled: drawn from this level it is resized on the same grid
// as the stored one. None when the level does not lie on the box's grid or
// a piece cannot be made.
gfx::ImageRef paintedMaskLevel(const StrokeCanvas& stroke, const ImportedImage* storedMask, const gfx::Image& storedLevel,
                               int level);

// Combines a layer drawn without the stroke (drawBase) and the stroke's pieces
// (drawPiece) so that outside the stroke's device rectangle the layer is drawn
// directly, and inside it base and pieces are combined first, each piece
// replacing the base in its interior, and blended once with the context's
// alpha and mode.
void drawWithStrokeRegions(const std::vector<gfx::Rect>& interiors, const TiledGeometry& geometry, gfx::Context& context,
                           const std::function<void(gfx::Context&)>& drawBase,
                           const std::function<void(size_t, gfx::Context&)>& drawPiece);

} // namespace lv
