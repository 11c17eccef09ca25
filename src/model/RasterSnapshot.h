#pragma once
// A layer raster held as one unchanging base image plus changed rectangles
// (patches) laid over it, cut on a grid of 256 × 256-pixel tiles. Each stroke
// builds a new snapshot that shares the base and every untouched patch image
// with the previous one; only the newly painted tiles are new images.
//
// A snapshot never changes once built, except that the whole raster drawn
// into one bitmap is kept the first time somebody reads the pixels of an image
// made by makeImage(); that happens once, under the snapshot's own lock, and
// every reader on any thread gets the same pixels. Renderers may key caches by
// a snapshot's identity.

#include "platform/base/Expected.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lv {

struct ImportedImage;

// A changed rectangle of a raster and its pixels, one image pixel per unit of
// `rect`: 8-bit gray for masks, premultiplied RGBA otherwise.
struct BrushPatch {
    gfx::Rect rect; // raster pixels, origin top-left, y down
    gfx::ImageRef image;
};

// A tile of the 256-pixel grid: column x covers pixels 256x ..< 256(x + 1).
struct TileIndex {
    int64_t column = 0, row = 0;
    friend auto operator<=>(const TileIndex&, const TileIndex&) = default;
};

class RasterSnapshot : public std::enable_shared_from_this<RasterSnapshot> {
public:
    static constexpr int tileSize = 256;
    // The patches of the new snapshot listed on every tile they touch.
    using TileMap = std::map<TileIndex, std::vector<size_t>>;

    // The snapshot after a stroke. `asset` holds the raster painted on (its
    // `raster` is the previous snapshot, else its `image` becomes the base);
    // `patches` are the stroke's tiles in stroke space; `sourceRect` says where
    // the existing pixels lie in stroke space and `targetRect` which rectangle
    // the new raster covers (its top-left corner is the new pixel (0, 0)).
    // Masks show `fill` (0 black … 1 white) where neither base nor patch lies.
    // Fails when the target's size is not a valid image size.
    static Expected<std::shared_ptr<const RasterSnapshot>, gfx::ImageError>
    withPatches(const ImportedImage* asset, std::vector<BrushPatch> patches, bool isMask, const gfx::Rect& sourceRect,
                const gfx::Rect& targetRect, double fill);

    int width() const { return width_; }
    int height() const { return height_; }
    const gfx::ImageRef& base() const { return base_; } // null for a raster that started empty
    const gfx::Rect& baseRect() const { return baseRect_; }
    const std::vector<BrushPatch>& patches() const { return patches_; }
    bool isMask() const { return isMask_; }
    double fill() const { return fill_; }
    // Where the first image of the chain this snapshot descends from has its
    // origin, in this raster's pixels; the tiled renderer aligns its grid to it.
    const gfx::Point& alignment() const { return alignment_; }

    // Draws the whole raster stretched to `rect` of the context's user space,
    // without interpolation or antialiasing: masks fill the rectangle with
    // `fill` first; the base, then each patch in order, replace what lies under
    // them (transparent pixels included). Parts outside the clip are skipped.
    Expected<void, gfx::ImageError> draw(gfx::Context& context, const gfx::Rect& rect) const;

    // A width × height image whose pixels are the materialized raster, made on
    // first read. A failure to make them is an error the reader gets.
    Expected<gfx::ImageRef, gfx::ImageError> makeImage() const;
    // A nearest-neighbour reduction whose longer side is at most 96 pixels.
    Expected<gfx::ImageRef, gfx::ImageError> thumbnail() const;
    // The whole raster in one bitmap, made the first time under the lock and
    // kept; an error leaves nothing behind, so a later read tries again.
    Expected<gfx::PixelView, gfx::ImageError> materializedPixels() const;
    bool isMaterialized() const;

    // The tiles that meet `rect`, rows outer, columns inner, both ascending.
    static std::vector<TileIndex> tilesCovering(const gfx::Rect& rect);
    // The parts of `patch` that no patch of `added` covers, using the tiles of
    // `index` to find the candidates: up to four pieces (top, bottom, left,
    // right) per cut.
    static std::vector<BrushPatch> uncoveredPieces(const BrushPatch& patch, const TileMap& index,
                                                   const std::vector<BrushPatch>& added);

    struct Fields;
    class Key {
        friend class RasterSnapshot;
        Key() = default;
    };
    // Made only by withPatches (the key is private).
    RasterSnapshot(Key, Fields fields);

private:
    Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError> materializedStorage() const;

    int width_ = 0, height_ = 0;
    gfx::ImageRef base_;
    gfx::Rect baseRect_;
    std::vector<BrushPatch> patches_;
    bool isMask_ = false;
    double fill_ = 0;
    gfx::Point alignment_;

    mutable std::mutex lock_; // guards materialized_
    mutable std::shared_ptr<const gfx::PixelStorage> materialized_;
};

struct RasterSnapshot::Fields {
    int width = 0, height = 0;
    gfx::ImageRef base;
    gfx::Rect baseRect;
    std::vector<BrushPatch> patches;
    bool isMask = false;
    double fill = 0;
    gfx::Point alignment;
};

} // namespace lv
