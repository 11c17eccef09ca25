#pragma once
// A pixel's four bytes as one word, R in the lowest byte on either byte
// order: loops that work pixels as words vectorise where their byte loads and
// stores beside wider lanes do not.

#include <bit>
#include <cstdint>
#include <cstring>

namespace lv::kernels::detail {

inline uint32_t loadPixel(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t word;
        std::memcpy(&word, p, 4);
        return word;
    }
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void storePixel(uint8_t* p, uint32_t word)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &word, 4);
        return;
    }
    for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(word >> (8 * c));
}

} // namespace lv::kernels::detail
