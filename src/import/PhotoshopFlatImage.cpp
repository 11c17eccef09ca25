#include "import/PhotoshopFlatImage.h"

namespace lv {

Expected<gfx::ImageRef, ImageImportError> decodePhotoshopFlatImage(std::span<const uint8_t>, int64_t)
{
    // Until the Photoshop reader is linked in here, such files cannot be read
    // as one picture.
    return unexpected(ImageImportError{ImageImportError::Code::unreadable});
}

} // namespace lv
