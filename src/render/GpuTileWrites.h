#pragma once
// Which painted tiles a graphics-processor texture still lacks, and where each
// lands in it. A texture that mirrors a stroke (or a raster held as a base
// image plus patches) is written tile by tile: a tile is copied again only
// when its image object changed since the last copy, and a tile that hangs
// over the texture's edge is cut to the part inside. All positions are kept
// in 64 bits: a stroke grid far from the document's origin (an extreme pan or
// a layer moved far away) gives tile rectangles whose coordinates do not fit
// in 32 bits, and a wrapped coordinate would write a tile in the wrong place.

#include "model/RasterSnapshot.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace lv {

// One tile copy: the part of a tile image that lies inside the texture.
struct TileWriteRegion {
    int64_t x = 0, y = 0;          // destination origin in texture pixels
    int64_t width = 0, height = 0; // size of the copied part
    int64_t sourceX = 0, sourceY = 0; // where that part starts inside the tile image
    friend bool operator==(const TileWriteRegion&, const TileWriteRegion&) = default;
};

// The copy of a tile image of imageWidth × imageHeight pixels meant for
// `rect` (texture pixels) into a texture of textureWidth × textureHeight:
// none when the image's size is not the rectangle's (each side rounded half
// away from zero), when a coordinate is not finite or beyond ±2^52, or when
// nothing of it lies inside the texture.
std::optional<TileWriteRegion> tileWriteRegion(const gfx::Rect& rect, int64_t imageWidth, int64_t imageHeight,
                                               int64_t textureWidth, int64_t textureHeight);

// The byte offset of the region's first pixel in a tile image with these row
// bytes and bytes per pixel.
int64_t tileSourceOffset(const TileWriteRegion& region, int64_t rowBytes, int64_t bytesPerPixel);

// The tiles written into one texture so far, keyed by their origin, with the
// image last copied there. The image is held, so that its identity cannot be
// taken by a new image while it is remembered.
class TileWriteLedger {
public:
    struct Pending {
        const BrushPatch* patch = nullptr;
        TileWriteRegion region;
    };
    // The patches that must be copied now, in order: those whose image at
    // their origin is not the one last copied there and which have a region
    // inside the texture. Patches of the wrong size or wholly outside are
    // left out (and are tried again next time).
    std::vector<Pending> pending(const std::vector<BrushPatch>& patches, int64_t textureWidth, int64_t textureHeight) const;
    // Records a successful copy.
    void written(const BrushPatch& patch);
    // Whether every tile copied so far is still among `patches` (at the same
    // origin): false once a tile was taken away or moved (a pixel move lays
    // the lifted pixels elsewhere), and the texture must be made afresh.
    bool stillPainted(const std::vector<BrushPatch>& patches) const;
    size_t size() const { return written_.size(); }

private:
    static std::pair<int64_t, int64_t> keyOf(const gfx::Rect& rect);
    std::map<std::pair<int64_t, int64_t>, gfx::ImageRef> written_;
};

} // namespace lv
