#include "model/DocumentErrorMessages.h"

#include "model/PixelBudget.h"

namespace lv {

std::string invalidProjectMessage() { return "This is not a valid Lithovanta project, or its metadata is damaged."; }

std::string tooLargeProjectMessage()
{
    return "This project exceeds the supported canvas, layer, file-size, or " +
           std::to_string(documentPixelBudgetMegapixels()) + "-megapixel document limit.";
}

} // namespace lv
