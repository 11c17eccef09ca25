#include "text/ShapeLayers.h"

#include "model/ShapeRendering.h"
#include "platform/gfx/Thumbnail.h"
#include "session/EditorSession.h"
#include "transform/TransformState.h"

#include <cmath>

namespace lv {

void rerenderShapeLayer(EditorSession& session, size_t layerIndex)
{
    const auto& document = session.document();
    if (!document || layerIndex >= document->layers.size()) return;
    const ImageLayer& layer = document->layers[layerIndex];
    if (!layer.shape || !layer.asset || !layer.asset->image || layer.asset->image != layer.shape->image) return;
    const gfx::Size size = layer.transform.size;
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return;
    const int64_t width = std::max<int64_t>(1, int64_t(std::round(size.width)));
    const int64_t height = std::max<int64_t>(1, int64_t(std::round(size.height)));
    const gfx::Image& current = *layer.asset->image;
    if (width == current.width() && height == current.height()) return;
    if (width > maxShapeImagePixels / height) return;

    auto image = renderShapeImage(layer.shape->style, width, height);
    if (!image) return;
    auto thumbnail = gfx::makeThumbnail(**image);
    if (!thumbnail) return;
    session.project.document.modify([&](std::optional<CanvasDocument>& doc) {
        ImageLayer& changed = doc->layers[layerIndex];
        if (changed.mask && !changed.mask->placement) changed.mask->placement = changed.transform;
        changed.asset = ImportedImage{*image, *thumbnail, changed.asset->name, nullptr};
        changed.shape = LayerShape{changed.shape->style, *image};
    });
}

void installShapeLayerRendering(EditorSession& session)
{
    transformState(session).services.rerenderShapeLayer = rerenderShapeLayer;
}

} // namespace lv
