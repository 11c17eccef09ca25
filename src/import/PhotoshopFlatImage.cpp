#include "import/PhotoshopFlatImage.h"

#include "psd/PSDReader.h"

namespace lv {

namespace {

// The decoder has three ways to fail: a picture over the limits is too large;
// a Photoshop file whose picture cannot be decoded here (damaged, or of a
// depth, colour mode or compression the reader does not take) is an
// unreadable image, as an undecodable picture of any other kind is.
ImageImportError::Code importCode(psd::PSDError::Code code)
{
    switch (code) {
    case psd::PSDError::Code::tooLarge: return ImageImportError::Code::tooLarge;
    case psd::PSDError::Code::renderFailed: return ImageImportError::Code::renderFailed;
    case psd::PSDError::Code::truncated:
    case psd::PSDError::Code::unsupportedVersion:
    case psd::PSDError::Code::unsupportedColorMode:
    case psd::PSDError::Code::unsupportedDepth:
    case psd::PSDError::Code::unsupportedCompression:
    case psd::PSDError::Code::notPhotoshop:
    case psd::PSDError::Code::tooManyLayers: break;
    }
    return ImageImportError::Code::unreadable;
}

} // namespace

Expected<gfx::ImageRef, ImageImportError> decodePhotoshopFlatImage(std::span<const uint8_t> bytes, int64_t pixelBudget)
{
    auto image = psd::readCompositeImage(bytes, pixelBudget);
    if (!image) return unexpected(ImageImportError{importCode(image.error().code)});
    return std::move(*image);
}

} // namespace lv
