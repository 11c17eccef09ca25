/*
 * Fills the un-premultiply lookup table at compile time.
 */
#include "platform/gfx/PixelMath.h"

namespace lv::gfx {

namespace {

constexpr std::array<uint8_t, 256 * 256> makeUnpremultiplyTable()
{
    std::array<uint8_t, 256 * 256> t{};
    // Starts at 1 because unpremultiply divides by a; row 0 keeps its zeros.
    for (uint32_t a = 1; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) t[a * 256 + c] = unpremultiply(c, a);
    return t;
}

} // namespace

constinit const std::array<uint8_t, 256 * 256> unpremultiplyTable = makeUnpremultiplyTable();

} // namespace lv::gfx
