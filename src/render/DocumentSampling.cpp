#include "render/DocumentSampling.h"

namespace lv {

std::optional<std::array<uint8_t, 4>> sampleDocumentPixel(const CanvasDocument& document, int64_t x, int64_t y,
                                                          const LayerDisplayHooks& hooks)
{
    if (x < 0 || y < 0 || x >= document.width || y >= document.height) return std::nullopt;
    auto context = gfx::Context::make(1, 1, gfx::PixelFormat::rgba8Premultiplied);
    if (!context) return std::nullopt;
    context->translate(-double(x), -double(y));
    if (!drawDocumentLayers(document, *context, hooks)) return std::nullopt;
    const uint8_t* p = context->bitmap().data();
    return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
}

} // namespace lv
