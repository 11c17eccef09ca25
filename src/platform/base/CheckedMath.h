#pragma once
// Size arithmetic on untrusted numbers: every product and sum that sizes a
// buffer goes through these, so an overflow is a refusal, not a small buffer.

#include <cstdint>
#include <optional>

namespace lv {

[[nodiscard]] inline std::optional<int64_t> checkedMul(int64_t a, int64_t b) noexcept
{
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

[[nodiscard]] inline std::optional<int64_t> checkedMul(int64_t a, int64_t b, int64_t c) noexcept
{
    auto ab = checkedMul(a, b);
    if (!ab) return std::nullopt;
    return checkedMul(*ab, c);
}

[[nodiscard]] inline std::optional<int64_t> checkedAdd(int64_t a, int64_t b) noexcept
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

[[nodiscard]] inline std::optional<uint64_t> checkedAddU(uint64_t a, uint64_t b) noexcept
{
    uint64_t r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

[[nodiscard]] inline std::optional<uint64_t> checkedMulU(uint64_t a, uint64_t b) noexcept
{
    uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

} // namespace lv
