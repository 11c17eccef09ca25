#include "model/ImageLayer.h"

namespace lv {

namespace {

bool sameAsset(const std::optional<ImportedImage>& a, const std::optional<ImportedImage>& b)
{
    if (a.has_value() != b.has_value()) return false;
    return !a || a->sameImage(*b);
}

} // namespace

ImageLayer ImageLayer::fromImportedImage(ImportedImage asset, double x, double y)
{
    ImageLayer layer;
    layer.id = Uuid::random();
    layer.transform.origin = {x, y};
    if (asset.image)
        layer.transform.size = {static_cast<double>(asset.image->width()), static_cast<double>(asset.image->height())};
    layer.transform.sampling = LayerSampling::high;
    layer.name = asset.name;
    layer.asset = std::move(asset);
    return layer;
}

ImageLayer ImageLayer::blank(std::string name, double width, double height)
{
    ImageLayer layer;
    layer.id = Uuid::random();
    layer.transform.origin = {0, 0};
    layer.transform.size = {width, height};
    layer.transform.sampling = LayerSampling::high;
    layer.name = std::move(name);
    return layer;
}

bool operator==(const ImageLayer& a, const ImageLayer& b)
{
    return a.id == b.id && a.name == b.name && a.isVisible == b.isVisible && a.transform == b.transform &&
           sameAsset(a.asset, b.asset) && a.parentID == b.parentID && a.isGroup == b.isGroup &&
           a.opacity == b.opacity && a.blendMode == b.blendMode && a.mask == b.mask &&
           a.maskSourceID == b.maskSourceID && a.adjustment == b.adjustment && a.shape == b.shape &&
           a.text == b.text && a.effects == b.effects;
}

std::optional<size_t> layerIndex(const std::vector<ImageLayer>& layers, const Uuid& id)
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].id == id) return i;
    return std::nullopt;
}

const ImageLayer* findLayer(const std::vector<ImageLayer>& layers, const Uuid& id)
{
    const auto index = layerIndex(layers, id);
    return index ? &layers[*index] : nullptr;
}

} // namespace lv
