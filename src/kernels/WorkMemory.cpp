/*
 * Sets the ceiling for scratch memory, checks sizes against it and hands out aligned blocks. The
 * allocator does not apply the ceiling itself, so sizes have to be checked beforehand.
 */
#include "kernels/WorkMemory.h"

#include "platform/base/SystemInfo.h"

#include <cstdlib>
#include <sys/mman.h>

namespace lv::kernels {

namespace {
constexpr size_t cacheLine = 64;
constexpr size_t hugePage = size_t(2) << 20;
} // namespace

uint64_t workMemoryLimit() noexcept
{
    // Worked out on the first call and reused afterwards.
    static const uint64_t limit = [] {
        const int64_t physical = physicalMemoryBytes();
        return physical > 0 ? static_cast<uint64_t>(physical) / 2 : uint64_t(1) << 36;
    }();
    return limit;
}

std::optional<uint64_t> workBytes(uint64_t count, uint64_t size) noexcept
{
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || bytes > workMemoryLimit()) return std::nullopt;
    return bytes;
}

bool workMemoryFits(std::initializer_list<std::optional<int64_t>> parts) noexcept
{
    uint64_t total = 0;
    for (const auto& part : parts) {
        // One empty or negative part fails the whole request; an empty list fits.
        if (!part || *part < 0) return false;
        if (__builtin_add_overflow(total, static_cast<uint64_t>(*part), &total) || total > workMemoryLimit())
            return false;
    }
    return true;
}

void WorkFree::operator()(void* p) const noexcept
{
    std::free(p);
}

void* allocateWorkBytes(size_t bytes) noexcept
{
    // Adding a full line before dividing makes 0 bytes become 64 and 64 become 128, so the size is
    // a nonzero multiple of the alignment.
    if (bytes < hugePage) return std::aligned_alloc(cacheLine, (bytes + cacheLine) / cacheLine * cacheLine);
    // Rounds up to whole huge pages: 3 MiB becomes 4 MiB.
    const size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* p = std::aligned_alloc(hugePage, rounded);
    if (p) madvise(p, rounded, MADV_HUGEPAGE); // a hint: failure changes nothing
    return p;
}

} // namespace lv::kernels
