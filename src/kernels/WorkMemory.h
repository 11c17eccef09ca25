#pragma once
// Work memory of the kernels. Sizes come from untrusted images, so every count
// is multiplied with overflow checks and compared with what the machine can
// hold before anything is allocated: Linux over-commits, and a huge request
// that "succeeds" would only fail later, when its pages are touched.

#include "platform/base/CheckedMath.h"
#include "platform/base/SystemInfo.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>

namespace lv::kernels {

// Largest number of bytes one kernel call may ask for: the physical memory
// (64 GiB when it cannot be read).
inline int64_t workMemoryLimit()
{
    static const int64_t limit = [] {
        const int64_t physical = physicalMemoryBytes();
        return physical > 0 ? physical : (int64_t(1) << 36);
    }();
    return limit;
}

// count × sizeof(T) when it is representable and within the limit.
template <class T>
std::optional<int64_t> workBytes(int64_t count)
{
    if (count < 0) return std::nullopt;
    auto bytes = checkedMul(count, static_cast<int64_t>(sizeof(T)));
    if (!bytes || *bytes > workMemoryLimit()) return std::nullopt;
    return bytes;
}

// True when the byte counts of one call's buffers, each representable, add up
// to no more than the limit.
inline bool workMemoryFits(std::initializer_list<std::optional<int64_t>> parts)
{
    int64_t total = 0;
    for (const auto& part : parts) {
        if (!part) return false;
        auto sum = checkedAdd(total, *part);
        if (!sum || *sum > workMemoryLimit()) return false;
        total = *sum;
    }
    return true;
}

struct WorkFree {
    void operator()(void* p) const noexcept;
};
template <class T>
using WorkArray = std::unique_ptr<T[], WorkFree>;

// Uninitialised memory of `bytes` bytes aligned to 64, or null. Blocks of several megabytes
// are aligned for and offered huge pages: a kernel touches its work planes
// once per call, and faulting them in 4 KiB at a time can cost more than the
// arithmetic.
void* allocateWorkBytes(size_t bytes) noexcept;

// An uninitialised array of count elements, or null when the size is refused
// or the allocation fails. Never throws.
template <class T>
WorkArray<T> allocateWork(int64_t count) noexcept
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= 64);
    const auto bytes = workBytes<T>(count);
    if (!bytes) return nullptr;
    return WorkArray<T>(static_cast<T*>(allocateWorkBytes(static_cast<size_t>(*bytes))));
}

} // namespace lv::kernels
