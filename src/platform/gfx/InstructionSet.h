#pragma once
// The instruction sets the hand-dispatched kernels (blending, the Gaussian
// blur) are compiled for, and the one they run with. The widest the processor
// has is chosen, unless the environment variable LV_INSTRUCTION_SET names a
// narrower one ("baseline", "avx2" or "avx512"): it is read once, on first
// use, so that the builds an older machine would run can be measured on a
// newer one. A name the processor cannot run, or an unknown one, is ignored.

#include <cstdint>
#include <optional>
#include <string_view>

namespace lv::gfx {

enum class InstructionSet : uint8_t { baseline, avx2, avx512 };

// The set the kernels run with.
InstructionSet kernelInstructionSet();

// Whether this processor can run code built for `set`.
bool processorRuns(InstructionSet set);

std::string_view instructionSetName(InstructionSet set);
std::optional<InstructionSet> parseInstructionSet(std::string_view name);

} // namespace lv::gfx
