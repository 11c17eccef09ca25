#include "render/CanvasSources.h"

namespace lv {

const LiveStroke* CanvasLiveSources::strokeOn(const Uuid& layerID) const
{
    for (const LiveStroke::Kind kind : {LiveStroke::Kind::brush, LiveStroke::Kind::gradient, LiveStroke::Kind::pixelMove})
        for (const LiveStroke& s : strokes)
            if (s.kind == kind && s.layer.id == layerID) return &s;
    return nullptr;
}

const LiveStroke* CanvasLiveSources::maskStrokeOn(const Uuid& layerID) const
{
    for (const LiveStroke::Kind kind : {LiveStroke::Kind::brush, LiveStroke::Kind::gradient})
        for (const LiveStroke& s : strokes)
            if (s.kind == kind && s.layer.id == layerID && s.isMask) return &s;
    return nullptr;
}

} // namespace lv
