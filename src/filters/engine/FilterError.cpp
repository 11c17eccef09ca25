#include "filters/engine/FilterError.h"

#include "model/DocumentErrorMessages.h"
#include "platform/gfx/Image.h"

namespace lv {

FilterError FilterError::render() { return {Code::render, gfx::renderFailedMessage}; }

FilterError FilterError::invalid() { return {Code::invalid, invalidProjectMessage()}; }

FilterError FilterError::tooLarge() { return {Code::tooLarge, tooLargeProjectMessage()}; }

FilterError FilterError::noSource()
{
    return {Code::noSource, "Not enough unselected, opaque image pixels to synthesize a fill. Use a smaller selection "
                            "with some surrounding image."};
}

FilterError FilterError::failed(std::string message) { return {Code::failed, std::move(message)}; }

FilterError FilterError::unavailable(std::string_view filterTitle, std::string_view missing)
{
    return {Code::unavailable,
            std::string(filterTitle) + " needs " + std::string(missing) + ", which this version does not include yet."};
}

} // namespace lv
