#include "render/RenderError.h"

#include "platform/gfx/Image.h"

namespace lv {

RenderError RenderError::bitmap() { return {Code::bitmap, gfx::renderFailedMessage}; }
RenderError RenderError::pixels() { return {Code::pixels, gfx::renderFailedMessage}; }
RenderError RenderError::liveMask() { return {Code::liveMask, gfx::renderFailedMessage}; }

RenderError RenderError::adjustment(const AdjustmentError& error)
{
    // Settings out of range and a missing renderer say so; a bitmap that could
    // not be made says what every other render failure says.
    return {Code::adjustment, error.code == AdjustmentError::Code::render ? std::string(gfx::renderFailedMessage) : error.message};
}

} // namespace lv
