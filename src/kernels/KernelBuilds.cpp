#include "detail/KernelBuilds.h"

#include <atomic>

namespace lv::kernels {

namespace {
// -1: none forced; otherwise the forced set's value.
std::atomic<int> forced{-1};
} // namespace

gfx::InstructionSet detail::kernelBuild() noexcept
{
    const int set = forced.load(std::memory_order_relaxed);
    return set < 0 ? gfx::kernelInstructionSet() : static_cast<gfx::InstructionSet>(set);
}

bool forceKernelBuildForTesting(std::optional<gfx::InstructionSet> set)
{
    if (!set) {
        forced.store(-1, std::memory_order_relaxed);
        return true;
    }
    if (!LV_KERNEL_HAS_BUILDS || !gfx::processorRuns(*set)) return false;
    forced.store(static_cast<int>(*set), std::memory_order_relaxed);
    return true;
}

} // namespace lv::kernels
