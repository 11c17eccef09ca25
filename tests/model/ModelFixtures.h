#pragma once
// Small values shared by the model tests.

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "platform/gfx/Image.h"

#include <stdexcept>
#include <string>

namespace lv::test {

// A new image object of the given size (zeroed pixels): each call gives a
// distinct identity even for equal contents.
inline gfx::ImageRef makeImage(int width = 4, int height = 4,
                               gfx::PixelFormat format = gfx::PixelFormat::rgba8Premultiplied)
{
    auto bitmap = gfx::Bitmap::make(width, height, format);
    if (!bitmap) throw std::runtime_error(bitmap.error().message);
    return std::move(*bitmap).intoImage();
}

inline ImportedImage makeAsset(int width = 4, int height = 4, std::string name = "Pixels")
{
    return ImportedImage{makeImage(width, height), makeImage(1, 1), std::move(name), nullptr};
}

// A pixel layer with its own fresh image.
inline ImageLayer makeLayer(std::string name = "Layer")
{
    ImageLayer layer = ImageLayer::fromImportedImage(makeAsset(), 0, 0);
    layer.name = std::move(name);
    return layer;
}

inline ImageLayer makeFolder(std::string name = "Folder")
{
    ImageLayer folder = ImageLayer::blank(std::move(name), 4, 4);
    folder.isGroup = true;
    return folder;
}

inline CanvasDocument makeDocument(std::vector<ImageLayer> layers = {})
{
    CanvasDocument doc;
    doc.id = Uuid::random();
    doc.width = 64;
    doc.height = 48;
    doc.layers = std::move(layers);
    return doc;
}

} // namespace lv::test
