#include "adjustments/engine/AdjustmentError.h"

#include "model/DocumentErrorMessages.h"
#include "platform/gfx/Image.h"

namespace lv {

AdjustmentError AdjustmentError::invalid() { return {Code::invalid, invalidProjectMessage()}; }

AdjustmentError AdjustmentError::render() { return {Code::render, gfx::renderFailedMessage}; }

AdjustmentError AdjustmentError::unavailable(std::string_view kindTitle)
{
    return {Code::unavailable, std::string(kindTitle) + " adjustment layers cannot be drawn yet."};
}

} // namespace lv
