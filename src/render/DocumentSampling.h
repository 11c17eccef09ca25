#pragma once
// The colour of one document pixel as the user sees it.

#include "model/CanvasDocument.h"
#include "render/DocumentDrawing.h"

#include <array>
#include <cstdint>
#include <optional>

namespace lv {

// The premultiplied RGBA of document pixel (x, y) drawn as the user sees it;
// none outside the canvas or when the picture cannot be drawn.
std::optional<std::array<uint8_t, 4>> sampleDocumentPixel(const CanvasDocument& document, int64_t x, int64_t y,
                                                          const LayerDisplayHooks& hooks = {});

} // namespace lv
