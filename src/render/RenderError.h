#pragma once
// Why a picture of the layer stack could not be drawn as the user sees it.
// Pictures that stand for the document (export, merging, baking, sampling,
// Copy Merged) fail with it instead of leaving a part out; the canvas leaves
// the part out and draws the rest.

#include "adjustments/engine/AdjustmentError.h"

#include <cstdint>
#include <string>

namespace lv {

struct RenderError {
    enum class Code : uint8_t {
        bitmap,     // a bitmap could not be made or would exceed its size limit
        pixels,     // an image could not produce its pixels
        liveMask,   // a live mask or clipping stack could not be rendered
        adjustment, // an adjustment layer could not be applied
    };
    Code code = Code::bitmap;
    std::string message; // what the user is told

    static RenderError bitmap();
    static RenderError pixels();
    static RenderError liveMask();
    static RenderError adjustment(const AdjustmentError& error);
};

} // namespace lv
