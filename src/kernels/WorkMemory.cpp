#include "kernels/WorkMemory.h"

#include "platform/base/SystemInfo.h"

namespace lv::kernels {

uint64_t workMemoryLimit() noexcept
{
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

} // namespace lv::kernels
