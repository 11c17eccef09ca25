#pragma once
// The editable raster of one paint operation on one target, a layer's pixels
// or its mask: brush, eraser, clone stamp, spot healing and blur strokes, a
// gradient, Clear, Fill, a pixel move, the write-back of a smudge or liquify
// stroke. It holds the target's pixels as 256-pixel tiles made only where the
// edit touches, each keeping its first content as its base, and hands the
// painted tiles out as patches that the canvas draws in place of the target
// and that the commit turns into the new pixels. Nothing is written to the
// document before the commit.
//
// The raster keeps the target's pixel grid (row 0 at the top) and reaches
// over the whole canvas for a layer (and for a mask when asked), so paint can
// land anywhere on the canvas even where the layer had no pixels yet;
// pixelToDocument places it in the document.
//
// A stroke is used on one thread at a time (the session's, or a test's);
// what a background commit needs it takes as values (commitInput()).

#include "model/DocumentSelection.h"
#include "model/ImageLayer.h"
#include "model/ImportedImage.h"
#include "model/LayerTransform.h"
#include "model/RasterSnapshot.h"
#include "paint/engine/BrushCoverageProvider.h"
#include "paint/engine/BrushSettings.h"
#include "paint/engine/PaintError.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lv {

// Where a clone stroke copies from: `image` covers `placed`, in the raster's
// pixels when inGrid, else in document coordinates.
struct CloneSource {
    gfx::ImageRef image;
    gfx::Rect placed;
    bool inGrid = false;
};

// Renders a rectangle of the clone image's pixels on demand (the blur brush's
// blurred pieces); none when it cannot.
using ClonePieceRenderer = std::function<gfx::ImageRef(const gfx::IntRect& imageRect)>;

// The target's new pixels after a stroke: the asset (a raster snapshot over
// the old pixels, no pixel copied), where it lies in the document, and its
// rectangle in raster pixels.
struct StrokeResult {
    ImportedImage asset;
    LayerTransform placement;
    gfx::Rect rect;
};

// What laying out a paint stroke's result needs, as values (any thread).
struct StrokeResultInput {
    bool isMask = false;
    bool hasSource = false;
    gfx::Rect sourceRect;
    std::optional<gfx::Rect> allocatedBounds;
    std::optional<ImportedImage> base; // the target's old pixels
    std::vector<BrushPatch> patches;
    // Tiles changed since their image was last made: their pixels, read by
    // renderStrokeResult while the stroke is left alone (see detachedResultInput).
    struct PendingTile {
        gfx::Rect rect;
        gfx::PixelView pixels;
    };
    std::vector<PendingTile> pending;
    double maskBackground = 1;
    std::string name;
};
// The asset and its rectangle (the placement is the stroke's to work out).
Expected<StrokeResult, PaintError> renderStrokeResult(const StrokeResultInput& input);

// Everything the background commit needs, as values (no reference to the stroke).
struct BrushCommitInput {
    int64_t width = 0, height = 0;       // the commit raster
    gfx::ImageRef source;                // the target's old pixels
    std::vector<BrushPatch> patches;     // painted tiles, in commit-raster pixels
    bool mask = false;                   // 8-bit gray
    std::string name;                    // the layer's name, for the new asset
    gfx::Rect sourceRect;                // where `source` lies in the commit raster
    double fill = 1;                     // a mask's gray outside its image
    std::shared_ptr<const RasterSnapshot> sourceRaster; // the old pixels in tiled form, when they came from painting
};

// A two-stop gradient as the gradient tool draws it: straight colours (a mask
// gradient reads `red` as its gray) with their alphas, at locations 0 and 1.
struct GradientStop {
    double red = 0, green = 0, blue = 0, alpha = 1;
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};
struct GradientFill {
    bool radial = false;
    std::vector<GradientStop> stops;
    double opacity = 1;
    gfx::Point start, end;
    friend bool operator==(const GradientFill&, const GradientFill&) = default;
};

class BrushStroke {
public:
    static constexpr int tileSize = 256;
    // Sides of the whole raster (it follows the layer's grid over the canvas)
    // and of what an edit may allocate in it.
    static constexpr int64_t maxRasterSide = 1'000'000'000;
    static constexpr int64_t maxAllocatedSide = 30'000;
    // Limits of the brush settings a stroke accepts.
    static constexpr double maxDiameter = 2100;

    // A stroke for `layer` (its mask when isMask) on a canvas of the given
    // size. A layer raster always covers the canvas; a mask raster only with
    // coversCanvas. `coverage`, when given, integrates coverage continuously
    // instead of placing dabs (the graphics processor's form). Fails with
    // tooLarge for invalid geometry or settings: sides outside 1 to 10⁹ (the
    // target's own grid 1 to 30,000), a diameter outside 1 to 2100, hardness
    // outside 0 to 1, opacity outside 0.01 to 1, anything not finite.
    static Expected<std::unique_ptr<BrushStroke>, PaintError>
    make(const ImageLayer& layer, bool isMask, const BrushSettings& settings, bool coversCanvas, int64_t canvasWidth,
         int64_t canvasHeight, BrushCoverageProvider* coverage = nullptr);

    ~BrushStroke();
    BrushStroke(const BrushStroke&) = delete;
    BrushStroke& operator=(const BrushStroke&) = delete;

    // ---- Fixed at creation ----
    const ImageLayer& layer() const { return layer_; }
    bool isMask() const { return isMask_; }
    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    const BrushSettings& settings() const { return settings_; }
    const gfx::Rect& canvas() const { return canvas_; }
    const gfx::AffineTransform& pixelToDocument() const { return pixelToDocument_; }
    const gfx::Rect& sourceRect() const { return sourceRect_; }
    const LayerTransform& paintTransform() const { return paintTransform_; }
    const gfx::ImageRef& source() const { return source_; }
    double maskBackground() const { return maskBackground_; }
    // Dab spacing in document pixels: 1.5 % of the diameter for hard tips,
    // 2.5 % for soft ones, at least a quarter pixel.
    double spacing() const;
    // Dabs land on whole raster pixels from a prepared tip (no rotation,
    // skew or uneven scale, and a tip of 1 to 3000 pixels).
    bool placesDabsOnGrid() const { return !gridTip_.empty(); }

    // ---- Set by the owner after creation ----
    // Largest area allocatedBounds may reach, in pixels: what the new target
    // may hold besides the rest of the document (the pixel budget at first).
    int64_t pixelLimit = 0;
    // Bytes the stroke's own tiles may keep together (tile image, base,
    // coverage and the caches, counted per tile pixel): a bound on the
    // machine's memory (the kernels' work-memory limit at first), apart from
    // the pixel budget, which counts what the document holds.
    int64_t memoryLimit = 0;
    // Where painting may change pixels; none paints everywhere.
    std::optional<SelectionClip> selectionClip;
    bool isBlur = false;            // the blur tool's Blur mode: a mask stroke paints its clone too
    bool replacesWithClone = false; // clone pixels replace the tile's instead of covering them
    std::optional<std::string> editName; // the undo name instead of the default
    // Sets (or clears) the clone source and forgets the pieces cut so far.
    void setClone(std::optional<CloneSource> clone, ClonePieceRenderer render = {});
    const std::optional<CloneSource>& clone() const { return clone_; }

    // ---- The tile grid ----
    int64_t columns() const { return columns_; }
    // Row × columns + column: 64 bits hold every tile of a 10⁹-pixel raster.
    int64_t tileKey(int64_t column, int64_t row) const { return row * columns_ + column; }
    gfx::IntRect tileRect(int64_t column, int64_t row) const;
    // Makes the tile when it does not exist, holding the target's pixels.
    // Fails (leaving everything as it was) with tooLarge when the allocated
    // area would pass 30,000 pixels a side or pixelLimit, and with render
    // when the tiles together would pass memoryLimit or memory cannot be had.
    Expected<void, PaintError> ensureTile(int64_t column, int64_t row);
    // The union of sourceRect (when there is a source) and every tile made.
    const std::optional<gfx::Rect>& allocatedBounds() const { return allocatedBounds_; }
    size_t tileCount() const { return tiles_.size(); }
    // Every tile painted so far, in tile order.
    std::vector<BrushPatch> patches() const;
    // Where a rectangle of raster pixels lies in the document.
    LayerTransform transformForPixelRect(const gfx::Rect& rect) const;

    // ---- Dabs along the pointer's path ----
    // Ignores points that are not finite, beyond ±10,000,000 or equal to the
    // last one. The path runs one point behind the pointer; the last stretch
    // is a tail that the next point replaces. An error ends the call with
    // what was stamped before it.
    Expected<void, PaintError> addPoint(gfx::Point point);
    // Settles the tail; afterwards only the last point is kept.
    Expected<void, PaintError> finishPath();
    // The document area the last change touched, for the canvas to redraw.
    std::optional<gfx::Rect> dirtyDocumentRect;

    // ---- Turning coverage into pixels ----
    // Redraws the given tiles from their bases with the whole stroke's
    // coverage applied once at the opacity (paint, erase, clone or the
    // healing preview), within the selection.
    Expected<void, PaintError> refreshTiles(const std::set<int64_t>& keys);
    // Spot healing, once the path is finished: repairs the painted area from
    // its surroundings with the healing kernel (seeded by `seed`). Fails with
    // render when the working area is over memoryLimit, `healing` when the
    // kernel fails; the tiles then keep the preview. In three steps so that
    // the heavy middle one can run on another thread: prepare (none when
    // nothing was painted or the stroke does not heal), heal (touches only the
    // job), apply.
    struct SpotHealingJob {
        gfx::IntRect area; // the working rectangle, raster pixels
        gfx::ImageRef source;
        std::shared_ptr<const RasterSnapshot> raster;
        gfx::Rect sourceRect;                          // raster pixels
        std::vector<BrushPatch> coverage;              // copies of the tiles' coverage, raster pixels
        SpotHealingMode mode = SpotHealingMode::contentAware;
        float strength = 1;
        uint32_t seed = 0;
    };
    Expected<std::optional<SpotHealingJob>, PaintError> prepareSpotHealing(uint32_t seed) const;
    static Expected<gfx::ImageRef, PaintError> healSpot(const SpotHealingJob& job);
    Expected<void, PaintError> applyHealedSpot(const SpotHealingJob& job, const gfx::ImageRef& healed);
    Expected<void, PaintError> applySpotHealing(uint32_t seed);

    // ---- Results ----
    // The target's new pixels without copying any: old raster plus tiles.
    Expected<StrokeResult, PaintError> renderResult() const;
    StrokeResultInput resultInput() const;
    // The same without copying the tiles changed since their image was made:
    // their pixels are read where they are, so the stroke must be left
    // unchanged (and alive) until renderStrokeResult has returned.
    StrokeResultInput detachedResultInput() const;
    // The values the background commit flattens.
    BrushCommitInput commitInput() const;

    // ---- Whole-area edits (each starts again from the tiles' bases) ----
    // The gradient over the canvas within the selection (and sourceRect when
    // limitToSource).
    Expected<void, PaintError> drawGradient(bool limitToSource, const GradientFill& fill);
    // Erases the selected pixels: transparent on a layer, towards black on a mask.
    Expected<void, PaintError> clearSelection(bool limitToSource);
    // Fills the selected pixels with a colour (gray `red` on a mask).
    Expected<void, PaintError> fillSelection(bool limitToSource, const gfx::Color& color);
    // Cuts the selected source pixels out (times the selection coverage) into
    // a floating image and keeps the source with them removed. False, with
    // nothing kept, on a mask, without a source or without a selection.
    Expected<bool, PaintError> liftSelection();
    // Draws the lifted pixels moved by `offset` (document units, the total
    // from their starting place), removing them from their place unless
    // duplicating. Calls with one offset give one picture, in any order.
    Expected<void, PaintError> moveLiftedPixels(bool duplicate, gfx::Point offset);
    struct Lifted {
        gfx::ImageRef image;
        gfx::Rect rect; // raster pixels
    };
    const std::optional<Lifted>& lifted() const { return lifted_; }
    const gfx::ImageRef& holed() const { return holed_; }
    // The one piece that, laid over `holed()` (or over `source()` when
    // duplicating), shows what moveLiftedPixels would draw for `offset`,
    // pixel for pixel, without touching the tiles: the lifted pixels at their
    // new place over what lies under them there, cut to the raster. None
    // when nothing was lifted or nothing of it lands on the raster.
    Expected<std::optional<BrushPatch>, PaintError> liftedPixelsPatch(bool duplicate, gfx::Point offset) const;

    // ---- Reading back (tests, the tip preview) ----
    // The stroke's coverage of a tile (gray, tile-sized), when it has one.
    std::optional<gfx::PixelView> tileCoverage(int64_t key) const;
    // The tile's pixels as last refreshed; null when never painted.
    gfx::ImageRef tileImage(int64_t key) const;
    // The keys of the tiles made so far, in order.
    std::vector<int64_t> tileKeys() const;

    // ---- The continuous-coverage path ----
    using Segment = PathSegment;
    // The Catmull-Rom segment from p1 to p2 (p0 before, p3 after) as the
    // straight pieces between the curve points the dabs walk through (one per
    // 2 document pixels of chord, at most 1024), so that the integral and the
    // dabs follow one line. (Flattening to 0.2 pixels of deviation put the
    // stroke's edge up to 0.2 pixels inside a bend: some 35 levels on a soft
    // 16-pixel tip.)
    static std::vector<Segment> flattenCurve(gfx::Point p0, gfx::Point p1, gfx::Point p2, gfx::Point p3);
    // The tiles within the brush's reach of the segments; fails with tooLarge
    // before listing an area the stroke could never allocate.
    Expected<std::set<int64_t>, PaintError> tileKeysForSegments(const std::vector<Segment>& segments) const;

    // One tile of the grid and what the stroke keeps for it.
    struct Tile {
        gfx::IntRect rect;     // raster pixels
        gfx::Bitmap pixels;    // the working pixels, kept once painted
        // The painted pixels as an image, made when somebody reads them after
        // a change (stale); null until first painted.
        mutable gfx::ImageRef image;
        mutable bool stale = false;
        gfx::ImageRef base;    // the first content; null when it was uniform (clear, or the mask's background)
        gfx::Bitmap coverage;  // the stroke's 8-bit coverage, made on the first dab that reaches the tile
        std::optional<gfx::IntRect> dirty; // tile pixels to redraw at the next refresh
        // The coverage under the preview tail before it was stamped (none:
        // there was none), over tailBackupRect (tile pixels), and where the
        // tail's dabs changed it.
        std::optional<std::vector<uint8_t>> tailBackup;
        gfx::IntRect tailBackupRect;
        std::optional<gfx::IntRect> tailDirty;
        bool tailSaved = false;
        // The selection's coverage in tile pixels, made once.
        gfx::Bitmap selection;
        bool selectionReady = false;
        bool selectionEmpty = false; // nothing of the tile is selected
        // The clone image as it lands on the tile, made once per clone source.
        gfx::Bitmap clonePiece;
        bool clonePieceReady = false;
        // The coverage provider's settled paint for the tile.
        std::unique_ptr<BrushCoverageProvider::TileState> providerState;
    };

private:
    BrushStroke() = default;

    // Dabs.
    Expected<void, PaintError> stampDab(gfx::Point center, std::set<int64_t>& touched);
    Expected<void, PaintError> stampLine(gfx::Point to, std::set<int64_t>& touched);
    Expected<void, PaintError> stampCurve(gfx::Point p0, gfx::Point p1, gfx::Point p2, gfx::Point p3,
                                          std::set<int64_t>& touched);
    Expected<void, PaintError> stampTail(gfx::Point from, gfx::Point to, std::set<int64_t>& touched);
    void restoreTail(std::set<int64_t>& touched);
    Expected<void, PaintError> addProviderPoint(gfx::Point point);
    Expected<void, PaintError> finishProviderPath();
    Expected<void, PaintError> renderProviderSegments(const std::vector<Segment>& permanent,
                                                      const std::vector<Segment>& tail);

    // Tiles.
    Tile* findTile(int64_t key);
    const Tile* findTile(int64_t key) const;
    // The raster pixels under a document rectangle, cut to the raster.
    gfx::IntRect rasterRectOf(const gfx::Rect& documentRect) const;
    // Fails with tooLarge when the allocated bounds grown to `proposed` would
    // pass 30,000 pixels a side or pixelLimit.
    Expected<void, PaintError> checkPixels(const gfx::Rect& proposed) const;
    // Fails when allocating `area` could never pass the limits (as
    // ensureTile would), so that no caller lists the tiles of an absurd area.
    Expected<void, PaintError> checkArea(const gfx::IntRect& area) const;
    // Erases the selected pixels of `pixels` (raster rectangle `rect`) as a
    // move does, unless duplicating.
    void eraseSelected(gfx::Bitmap& pixels, const gfx::IntRect& rect, bool duplicate) const;
    // Keys of the tiles under a raster rectangle, rows outer; none when empty.
    std::vector<std::pair<int64_t, int64_t>> tilesUnder(const gfx::IntRect& area) const;
    int64_t bytesPerTilePixel() const;
    // The selection's coverage over a tile in tile pixels (made once); null
    // when nothing is selected-clipped (everything passes).
    const uint8_t* selectionRowsFor(Tile& tile, size_t& stride, bool& nothingPasses);
    const gfx::Bitmap* clonePieceFor(Tile& tile);
    // The tile's working pixels, taken out of it (its current pixels, or its
    // base when never painted); publish puts them back.
    Expected<gfx::Bitmap, PaintError> workingPixels(Tile& tile) const;
    // The tile's painted pixels as an image, made now when they changed.
    const gfx::ImageRef& imageOf(const Tile& tile) const;
    void restoreBase(const Tile& tile, gfx::Bitmap& pixels, const gfx::IntRect& local) const;
    Expected<void, PaintError> publish(Tile& tile, gfx::Bitmap pixels);
    void extendDirty(const Tile& tile);
    // The result's values but its patches.
    StrokeResultInput resultInputWithout() const;
    // The tiles under a document area (cut to the canvas and the selection's
    // rectangle, and to sourceRect when asked), each made and handed back as
    // its base with the weights a pass may paint with there (canvas ×
    // selection; invalid where nothing passes). None when the area is empty.
    struct AreaTile {
        Tile* tile = nullptr;
        gfx::Bitmap pixels;
        gfx::Bitmap weights;
    };
    Expected<std::optional<std::vector<AreaTile>>, PaintError> prepareArea(const gfx::Rect& region, bool limitToSource);
    // Takes the painted tiles as the tiles' images; the whole canvas is dirty.
    Expected<void, PaintError> finishArea(std::vector<AreaTile>& tiles);

    ImageLayer layer_;
    bool isMask_ = false;
    int64_t width_ = 0, height_ = 0, columns_ = 0;
    BrushSettings settings_;
    gfx::Rect canvas_;
    gfx::AffineTransform pixelToDocument_, documentToPixel_;
    gfx::Rect sourceRect_;
    LayerTransform paintTransform_;
    gfx::ImageRef source_;
    std::shared_ptr<const RasterSnapshot> sourceRaster_;
    double maskBackground_ = 1;
    gfx::Rect canvasPixels_; // the canvas in raster pixels
    BrushCoverageProvider* provider_ = nullptr;

    std::vector<uint8_t> gridTip_; // n × n
    int64_t gridTipSide_ = 0;

    std::optional<CloneSource> clone_;
    ClonePieceRenderer cloneRender_;
    std::optional<gfx::Rect> allocatedBounds_;

    // Path state.
    std::optional<gfx::Point> previous_;
    std::vector<gfx::Point> samples_;
    double distanceToNext_ = 0;
    bool stampingTail_ = false;
    gfx::IntRect tailArea_; // raster pixels the tail's dabs may reach
    std::set<int64_t> tailKeys_;     // tiles whose coverage the tail changed (backups in the tiles)
    std::set<int64_t> providerTailKeys_;

    std::map<int64_t, Tile> tiles_;

    std::optional<Lifted> lifted_;
    gfx::ImageRef holed_;
    std::set<int64_t> moveTiles_;
};

// Flattens a commit input off the main thread: the old pixels and the tiles
// in one bitmap of the touched area; a layer's result cut to its opaque
// pixels (a fully transparent one keeps the whole raster), with a thumbnail.
struct BrushCommitOutput {
    ImportedImage asset;
    gfx::Rect pixelBounds; // where the asset lies in the commit raster
};
Expected<BrushCommitOutput, PaintError> renderBrushCommit(const BrushCommitInput& input);

// A layer mask kept aligned with its layer when a commit changed the layer's
// pixel rectangle from `sourceRect` to `newRect` (both in commit-raster
// pixels): the old values where the old pixels were, white elsewhere. The
// same asset when the rectangles are equal.
Expected<ImportedImage, PaintError> fitMaskToRect(const ImportedImage& mask, const gfx::Rect& sourceRect,
                                                  const gfx::Rect& newRect);

} // namespace lv
