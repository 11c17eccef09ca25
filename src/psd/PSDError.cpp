#include "psd/PSDError.h"

#include "platform/gfx/Image.h"

namespace lv::psd {

std::string PSDError::message() const
{
    switch (code) {
    case Code::truncated:
        return "The Photoshop file could not be read. It may be damaged or incomplete.";
    case Code::unsupportedVersion:
        return "This Photoshop file uses a format version Lithovanta can\u2019t read.";
    case Code::unsupportedColorMode:
    case Code::unsupportedDepth:
        return "Only 8-bit RGB Photoshop files can be imported.";
    case Code::unsupportedCompression:
        return "This Photoshop file uses a layer compression method that isn\u2019t supported.";
    case Code::notPhotoshop:
        return "The image could not be read. It may be damaged or unavailable.";
    case Code::tooLarge:
        return "This import exceeds the current " + std::to_string(memoryBudgetBytes / 1'000'000) +
               "-megapixel document budget or 30,000-pixel side limit.";
    case Code::renderFailed:
        return gfx::renderFailedMessage;
    case Code::tooManyLayers:
        return "This Photoshop file has more than 10,000 layers, more than a document can hold.";
    }
    return {};
}

} // namespace lv::psd
