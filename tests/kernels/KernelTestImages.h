#pragma once
// Small helpers shared by the kernel tests: owned RGBA buffers and the binary
// PPM / PGM fixtures written by the scripts in tests/fixtures/kernels.

#include "platform/gfx/PixelView.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace lv::kernels::testing {

struct RgbaImage {
    uint64_t width = 0, height = 0, rowBytes = 0;
    std::vector<uint8_t> bytes;

    RgbaImage() = default;
    // rowBytes beyond 4 × width leaves a gap at the end of each row.
    RgbaImage(uint64_t w, uint64_t h, uint64_t padding = 0)
        : width(w), height(h), rowBytes(4 * w + padding), bytes(rowBytes * h)
    {
    }
    uint8_t* at(uint64_t x, uint64_t y) { return bytes.data() + y * rowBytes + 4 * x; }
    const uint8_t* at(uint64_t x, uint64_t y) const { return bytes.data() + y * rowBytes + 4 * x; }
    void set(uint64_t x, uint64_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        uint8_t* p = at(x, y);
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    gfx::MutablePixelView buffer() { return gfx::MutablePixelView{bytes.data(), width, height, rowBytes}; }
};

inline std::string fixturePath(const std::string& name)
{
    return std::string(LV_FIXTURES_DIR) + "/kernels/" + name;
}

// Reads a binary PPM (opaque RGB) into RGBA, or a binary PGM into gray bytes.
// Returns false when the file is missing or not of that form.
inline bool readNetpbm(const std::string& path, char kind, uint64_t& w, uint64_t& h, std::vector<uint8_t>& samples)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> w >> h >> maxval) || magic != std::string("P") + kind || maxval != 255) return false;
    in.get();
    const uint64_t channels = kind == '6' ? 3 : 1;
    samples.assign(w * h * channels, 0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size())));
}

inline bool readPpm(const std::string& path, RgbaImage& image)
{
    uint64_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    if (!readNetpbm(path, '6', w, h, rgb)) return false;
    image = RgbaImage(w, h);
    for (uint64_t i = 0; i < w * h; ++i)
        image.set(i % w, i / w, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255);
    return true;
}

inline bool readPgm(const std::string& path, uint64_t& w, uint64_t& h, std::vector<uint8_t>& gray)
{
    return readNetpbm(path, '5', w, h, gray);
}

} // namespace lv::kernels::testing
