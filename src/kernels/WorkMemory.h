#pragma once
// Scratch memory of kernels that need it. Sizes come from untrusted image
// dimensions, so every request is multiplied out with overflow checks and held
// against a ceiling before anything is allocated: on Linux an absurd
// allocation can "succeed" and fail only when touched, so a failed allocation
// cannot be the only guard.

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

namespace lv::kernels {

// Largest scratch request one kernel call may make: half the physical memory
// (64 GiB when it cannot be read).
uint64_t workMemoryLimit() noexcept;

// count × size bytes when that product exists and stays under the limit.
std::optional<uint64_t> workBytes(uint64_t count, uint64_t size) noexcept;

// Uninitialised scratch array of count elements, or nothing when it is too
// large or cannot be had.
template <class T>
std::unique_ptr<T[]> allocateWork(uint64_t count) noexcept
{
    if (!workBytes(count, sizeof(T))) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

} // namespace lv::kernels
