#include "kernels/WorkMemory.h"

#include <cstdlib>

#include <sys/mman.h>

namespace lv::kernels {

namespace {
constexpr size_t hugePage = size_t(2) << 20;
constexpr size_t hugeThreshold = hugePage;
} // namespace

void WorkFree::operator()(void* p) const noexcept
{
    std::free(p);
}

void* allocateWorkBytes(size_t bytes) noexcept
{
    // Cache-line alignment suits every element type the kernels use,
    // vector lanes included.
    constexpr size_t line = 64;
    if (bytes < hugeThreshold) return std::aligned_alloc(line, (bytes + line) / line * line);
    const size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* p = std::aligned_alloc(hugePage, rounded);
    if (p) madvise(p, rounded, MADV_HUGEPAGE); // a hint: failure changes nothing
    return p;
}

} // namespace lv::kernels
