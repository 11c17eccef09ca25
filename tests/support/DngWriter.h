#pragma once
// Writes small camera RAW files in the published DNG layout (a TIFF file with
// one uncompressed 16-bit RGGB colour filter array and the DNG colour tags),
// for the RAW tests, benchmarks and fuzz seeds. The sensor's colours are
// linear sRGB primaries, so the colour matrix is the XYZ-to-sRGB one.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lv::test {

struct DngSpec {
    int width = 64, height = 48;     // sensor pixels, even
    uint16_t orientation = 1;        // TIFF orientation: 6 turns the picture a quarter clockwise
    double neutral[3] = {0.5, 1.0, 0.7}; // as-shot camera neutral (1 / the white balance multipliers)
    double defaultScale[2] = {1, 1};     // horizontal, vertical: pixel aspect
    uint16_t whiteLevel = 4095;
    uint16_t blackLevel = 64;
};

// Linear scene value 0...1 of channel c (0 red, 1 green, 2 blue) at a sensor
// pixel: smooth gradients in every direction, so that demosaicing has little
// to guess and two developers agree closely.
inline double dngScene(int x, int y, int c, int width, int height)
{
    const double u = (x + 0.5) / width, v = (y + 0.5) / height;
    const double r = 0.05 + 0.8 * u, g = 0.05 + 0.6 * v + 0.2 * u, b = 0.1 + 0.7 * (1 - u) * v;
    return c == 0 ? r : c == 1 ? g : b;
}

class DngBytes {
public:
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back(uint8_t(v)); }
    void u16(uint32_t v) { u8(v), u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void at32(size_t offset, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b[offset + size_t(i)] = uint8_t(v >> (8 * i));
    }
};

inline std::vector<uint8_t> makeDng(const DngSpec& s)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> data; // little-endian values
    };
    auto shorts = [](std::vector<uint32_t> v) {
        std::vector<uint8_t> d;
        for (uint32_t x : v) d.push_back(uint8_t(x)), d.push_back(uint8_t(x >> 8));
        return d;
    };
    auto longs = [](std::vector<uint32_t> v) {
        std::vector<uint8_t> d;
        for (uint32_t x : v)
            for (int i = 0; i < 4; ++i) d.push_back(uint8_t(x >> (8 * i)));
        return d;
    };
    auto rationals = [&](std::vector<double> v, bool isSigned) {
        std::vector<uint32_t> parts;
        for (double x : v) {
            const int32_t n = int32_t(std::lround(x * 10000));
            parts.push_back(isSigned ? uint32_t(n) : uint32_t(std::max(n, 0)));
            parts.push_back(10000);
        }
        return longs(parts);
    };
    auto ascii = [](const std::string& text) {
        std::vector<uint8_t> d(text.begin(), text.end());
        d.push_back(0);
        return d;
    };
    const uint32_t pixelBytes = uint32_t(s.width) * uint32_t(s.height) * 2;
    enum : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SRATIONAL = 10 };
    const std::vector<double> xyzToCamera = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570};
    std::vector<Entry> entries = {
        {254, LONG, 1, longs({0})},
        {256, LONG, 1, longs({uint32_t(s.width)})},
        {257, LONG, 1, longs({uint32_t(s.height)})},
        {258, SHORT, 1, shorts({16})},
        {259, SHORT, 1, shorts({1})},
        {262, SHORT, 1, shorts({32803})},
        {271, ASCII, 11, ascii("Lithovanta")},
        {272, ASCII, 5, ascii("Test")},
        {273, LONG, 1, longs({0})}, // strip offset, filled in below
        {274, SHORT, 1, shorts({s.orientation})},
        {277, SHORT, 1, shorts({1})},
        {278, LONG, 1, longs({uint32_t(s.height)})},
        {279, LONG, 1, longs({pixelBytes})},
        {284, SHORT, 1, shorts({1})},
        {33421, SHORT, 2, shorts({2, 2})},
        {33422, BYTE, 4, {0, 1, 1, 2}},
        {50706, BYTE, 4, {1, 4, 0, 0}},
        {50708, ASCII, 16, ascii("Lithovanta Test")},
        {50714, SHORT, 1, shorts({s.blackLevel})},
        {50717, SHORT, 1, shorts({s.whiteLevel})},
        {50718, RATIONAL, 2, rationals({s.defaultScale[0], s.defaultScale[1]}, false)},
        {50721, SRATIONAL, 9, rationals(xyzToCamera, true)},
        {50728, RATIONAL, 3, rationals({s.neutral[0], s.neutral[1], s.neutral[2]}, false)},
        {50778, SHORT, 1, shorts({21})}, // D65
    };

    DngBytes out;
    out.u8('I'), out.u8('I'), out.u16(42), out.u32(8);
    const size_t ifdSize = 2 + entries.size() * 12 + 4;
    size_t extra = 8 + ifdSize; // values that do not fit in an entry go after the directory
    std::vector<uint8_t> extraBytes;
    out.u16(uint32_t(entries.size()));
    size_t stripOffsetField = 0;
    for (const Entry& e : entries) {
        out.u16(e.tag), out.u16(e.type), out.u32(e.count);
        if (e.tag == 273) stripOffsetField = out.b.size();
        if (e.data.size() <= 4) {
            std::vector<uint8_t> field = e.data;
            field.resize(4, 0);
            out.b.insert(out.b.end(), field.begin(), field.end());
        } else {
            out.u32(uint32_t(extra + extraBytes.size()));
            extraBytes.insert(extraBytes.end(), e.data.begin(), e.data.end());
            if (extraBytes.size() % 2) extraBytes.push_back(0);
        }
    }
    out.u32(0); // no next directory
    out.b.insert(out.b.end(), extraBytes.begin(), extraBytes.end());
    out.at32(stripOffsetField, uint32_t(out.b.size()));

    // The mosaic: scene × as-shot neutral (the camera's response to it),
    // above the black level.
    const int cfa[2][2] = {{0, 1}, {1, 2}};
    const double range = double(s.whiteLevel - s.blackLevel);
    out.b.reserve(out.b.size() + pixelBytes);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const int c = cfa[y % 2][x % 2];
            const double value = std::min(1.0, dngScene(x, y, c, s.width, s.height) * s.neutral[c]);
            out.u16(uint32_t(std::lround(s.blackLevel + value * range)));
        }
    return out.b;
}

inline std::filesystem::path writeDng(const std::filesystem::path& file, const DngSpec& spec)
{
    const std::vector<uint8_t> bytes = makeDng(spec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}

} // namespace lv::test
