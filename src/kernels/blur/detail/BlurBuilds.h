#pragma once
// Private to the kernels: the Gaussian blur is compiled once per instruction
// set and the set of kernelInstructionSet() runs. Tests use the hook below to
// hold every build to the same bytes.

#ifndef LV_INSIDE_lv_kernels
#error "a private header of lv_kernels: include it from the library's own sources only"
#endif

#include "platform/gfx/InstructionSet.h"

#include <optional>

namespace lv::kernels {

// Test hook: every Gaussian blur runs with the build for `set` (nothing: the
// chosen one again). False, and nothing changed, when this processor cannot
// run it or this compiler made no such build. Not for product code.
bool forceGaussianBlurBuildForTesting(std::optional<gfx::InstructionSet> set);

} // namespace lv::kernels
