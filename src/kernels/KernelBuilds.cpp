/*
 * Holds the instruction set picked for the kernels in one atomic, filled from what gfx reports or
 * overridden by a test; it stays -1 until either has stored a choice.
 */
#include "detail/KernelBuilds.h"

namespace lv::kernels {

std::atomic<int> detail::kernelBuildInUse{-1};

gfx::InstructionSet detail::chooseKernelBuild() noexcept
{
    const gfx::InstructionSet set = gfx::kernelInstructionSet();
    kernelBuildInUse.store(static_cast<int>(set), std::memory_order_relaxed);
    return set;
}

bool forceKernelBuildForTesting(std::optional<gfx::InstructionSet> set)
{
    if (!set) {
        detail::chooseKernelBuild();
        return true;
    }
    // A refused set leaves the earlier choice in place.
    if (!LV_KERNEL_HAS_BUILDS || !gfx::processorRuns(*set)) return false;
    detail::kernelBuildInUse.store(static_cast<int>(*set), std::memory_order_relaxed);
    return true;
}

} // namespace lv::kernels
