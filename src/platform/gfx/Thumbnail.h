#pragma once
// The small picture that goes with a layer's pixels (the layers panel and the
// imported-image records show it).

#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"

namespace lv::gfx {

// Longest side of a layer thumbnail.
inline constexpr int layerThumbnailSide = 96;

// Width and height of the thumbnail of a w × h image: scaled by
// min(96 / max(w, h), 1), each side truncated toward zero and raised to at
// least 1 (a 147 × 100 image gives 95 × 65: 147 × 96 / 147 falls just short
// of 96 in double precision).
struct ThumbnailSize {
    int width = 0, height = 0;
    friend bool operator==(const ThumbnailSize&, const ThumbnailSize&) = default;
};
ThumbnailSize thumbnailSize(int width, int height);

// Premultiplied RGBA thumbnail of an image (RGBA or grey), sampled at the
// nearest pixel so that it costs one small pass whatever the image's size.
// Fails only when the image cannot produce its pixels or memory runs out.
Expected<ImageRef, ImageError> makeThumbnail(const Image& image);

} // namespace lv::gfx
