#pragma once
// Scratch memory of kernels that need it. Sizes come from untrusted image
// dimensions, so every request is multiplied out with overflow checks and held
// against a ceiling before anything is allocated: on Linux an absurd
// allocation can "succeed" and fail only when touched, so a failed allocation
// cannot be the only guard.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

namespace lv::kernels {

// Largest scratch request one kernel call may make: half the physical memory
// (64 GiB when it cannot be read).
uint64_t workMemoryLimit() noexcept;

// count × size bytes when that product exists and stays under the limit.
std::optional<uint64_t> workBytes(uint64_t count, uint64_t size) noexcept;

// The same for count elements of T, as a signed byte count (none for a
// negative count).
template <class T>
std::optional<int64_t> workBytes(int64_t count) noexcept
{
    if (count < 0) return std::nullopt;
    const auto bytes = workBytes(static_cast<uint64_t>(count), sizeof(T));
    if (!bytes) return std::nullopt;
    return static_cast<int64_t>(*bytes);
}

// True when the byte counts of one call's buffers, each representable, add up
// to no more than the limit.
bool workMemoryFits(std::initializer_list<std::optional<int64_t>> parts) noexcept;

struct WorkFree {
    void operator()(void* p) const noexcept;
};
template <class T>
using WorkArray = std::unique_ptr<T[], WorkFree>;

// Uninitialised memory of `bytes` bytes aligned to 64, or null. Blocks of
// 2 MiB and more are aligned for and offered huge pages: a kernel touches its
// work planes once per call, and faulting them in 4 KiB at a time can cost
// more than the arithmetic.
void* allocateWorkBytes(size_t bytes) noexcept;

// Uninitialised scratch array of count elements, or nothing when it is too
// large or cannot be had.
template <class T>
std::unique_ptr<T[]> allocateWork(uint64_t count) noexcept
{
    if (!workBytes(count, sizeof(T))) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// The same for work planes the size of a picture: aligned to 64 bytes and,
// from 2 MiB on, offered huge pages.
template <class T>
WorkArray<T> allocatePlane(uint64_t count) noexcept
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= 64);
    const auto bytes = workBytes(count, sizeof(T));
    if (!bytes) return nullptr;
    return WorkArray<T>(static_cast<T*>(allocateWorkBytes(static_cast<size_t>(*bytes))));
}

} // namespace lv::kernels
