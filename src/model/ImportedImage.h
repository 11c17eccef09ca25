#pragma once
// The pixels of a layer, a mask or an import. The images are shared and never
// modified: every pixel change makes a new image, so "same pixels" is asked
// of the image object's identity, never of its contents.

#include "platform/gfx/Image.h"

#include <memory>
#include <string>

namespace lv {

class RasterSnapshot;

struct ImportedImage {
    // 8-bit premultiplied RGBA for layers, 8-bit gray for masks.
    gfx::ImageRef image;
    // A reduced copy of `image` for the layer list, made by whoever makes the value.
    gfx::ImageRef thumbnail;
    // A layer made from the image takes it as its name.
    std::string name;
    // The same pixels in tiled form, present when they came from painting;
    // shared by every copy of the layer.
    std::shared_ptr<const RasterSnapshot> raster;

    // Only the image counts: thumbnail, name and raster take no part.
    bool sameImage(const ImportedImage& other) const { return image == other.image; }
};

} // namespace lv
