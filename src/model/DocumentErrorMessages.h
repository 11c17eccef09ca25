#pragma once
// The user-facing messages of the document errors that several commands
// report: a damaged project and a document beyond the pixel limits. (A
// failed render says gfx::renderFailedMessage.)

#include <string>

namespace lv {

std::string invalidProjectMessage();
// Names the document pixel budget in whole megapixels.
std::string tooLargeProjectMessage();

} // namespace lv
