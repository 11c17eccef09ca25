/*
 * Turns an error code into the sentence the user reads; a value outside the enum falls back to the
 * render message.
 */
#include "paint/engine/PaintError.h"

#include "model/DocumentErrorMessages.h"
#include "platform/gfx/Image.h"

namespace lv {

std::string PaintError::message() const
{
    switch (code) {
    case Code::tooLarge: return tooLargeProjectMessage();
    case Code::render: return gfx::renderFailedMessage;
    case Code::healing: return "Spot Healing couldn’t repair this area. Try a smaller spot.";
    }
    return gfx::renderFailedMessage;
}

} // namespace lv
