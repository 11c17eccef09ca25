#include "render/DocumentSampling.h"

#include <algorithm>
#include <cmath>

namespace lv {

std::optional<std::array<uint8_t, 4>> sampleDocumentPixel(const CanvasDocument& document, int64_t x, int64_t y,
                                                          const LayerDisplayHooks& hooks)
{
    if (x < 0 || y < 0 || x >= document.width || y >= document.height) return std::nullopt;
    // The pixel with the surroundings the blurs above it read, within the canvas.
    const auto m = static_cast<int64_t>(std::ceil(adjustmentMargin(document)));
    const int64_t x0 = std::max<int64_t>(0, x - m), y0 = std::max<int64_t>(0, y - m);
    const int64_t x1 = std::min<int64_t>(document.width, x + m + 1), y1 = std::min<int64_t>(document.height, y + m + 1);
    auto context = gfx::Context::make(x1 - x0, y1 - y0, gfx::PixelFormat::rgba8Premultiplied);
    if (!context) return std::nullopt;
    context->translate(-double(x0), -double(y0));
    if (!drawDocumentLayers(document, *context, hooks)) return std::nullopt;
    const uint8_t* p = context->bitmap().row(static_cast<int>(y - y0)) + 4 * (x - x0);
    return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
}

} // namespace lv
