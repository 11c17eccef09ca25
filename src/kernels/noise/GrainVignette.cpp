#include "kernels/noise/GrainVignette.h"

#include "detail/NoiseReference.h"
#include "detail/KernelBuilds.h"
#include "detail/PixelWords.h"
#include "kernels/noise/NoiseKernels.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace lv::kernels {

namespace {

// Low 32 bits of an integral double, for any magnitude; non-finite values
// (only reachable from absurd parameters) give 0.
uint32_t low32(double integral)
{
    if (!std::isfinite(integral)) return 0;
    if (std::fabs(integral) < 9.0e18) return static_cast<uint32_t>(static_cast<int64_t>(integral));
    return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(integral, 4294967296.0)));
}

uint32_t latticeRow(uint32_t j, uint32_t mixing)
{
    return noiseMix((j * 0x85ebca77u) ^ mixing);
}

float latticeValue(uint32_t i, uint32_t row)
{
    const uint32_t h = noiseMix((i * 0x9e3779b1u) ^ row);
    return (static_cast<float>(h >> 16) / 65535.0f + static_cast<float>(h & 0xFFFFu) / 65535.0f) - 1.0f;
}

float smooth(float f)
{
    return (f * f) * (3.0f - 2.0f * f);
}

float blend(float n00, float n10, float n01, float n11, float sx, float sy)
{
    const float top = n00 + (n10 - n00) * sx;
    const float bottom = n01 + (n11 - n01) * sx;
    return (top + (bottom - top) * sy) * 1.6f;
}

struct GrainSetup {
    float rough;
    float strength;
    double cells[2];      // fine, coarse
    uint32_t mixing[2];
};

bool prepareGrain(gfx::MutablePixelView pixels, const FilmGrainSettings& s, GrainSetup& g)
{
    if (!(s.amount > 0) || !(s.scale > 0) || pixels.width == 0 || pixels.height == 0) return false;
    if (!std::isfinite(s.amount) || !std::isfinite(s.scale) || !std::isfinite(s.size) ||
        !std::isfinite(s.roughness) || !std::isfinite(s.originX) || !std::isfinite(s.originY))
        return false;
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return false;
    const double am = s.amount > 100 ? 1.0 : s.amount / 100.0;
    g.rough = static_cast<float>(s.roughness < 0 ? 0.0 : (s.roughness > 100 ? 1.0 : s.roughness / 100.0));
    const double cell = s.size > 0 ? s.size : 1.0;
    g.strength = static_cast<float>(am) * 0.35f * 255.0f;
    g.cells[0] = std::max(0.35 * cell, 0.5);
    g.cells[1] = cell;
    g.mixing[0] = noiseMix(s.seed ^ 0xa511e9b3u);
    g.mixing[1] = s.seed;
    return true;
}

// Writes one pixel from its grain value.
void applyGrain(uint8_t* p, float grain, float strength)
{
    const uint32_t ai = p[3];
    if (ai == 0) return;
    const float a = static_cast<float>(ai);
    const float k = 255.0f / a;
    const float r = static_cast<float>(p[0]) * k, g = static_cast<float>(p[1]) * k, b = static_cast<float>(p[2]) * k;
    const float Y = gfx::rec709LuminanceFloat(r, g, b) / 255.0f;
    const float l = std::min(1.0f, Y);
    const float w = (2.4f * l) * (1.0f - l) + 0.4f;
    const float delta = w * (grain * strength);
    const float back = a / 255.0f;
    const float v[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        const float t = v[c] + delta;
        const float clamped = t > 0.0f ? std::min(t, 255.0f) : 0.0f;
        p[c] = static_cast<uint8_t>(std::floor(clamped * back + 0.5f));
    }
}

} // namespace

namespace {

// The fast form works on segments of a row in plain loops over small arrays
// that the compiler vectorises: positions and weights, then the four lattice
// values of every pixel straight from the hash (cheaper, vectorised, than
// remembering them), then the pixels.
constexpr uint64_t kGrainSegment = 128;

struct RowOctave {
    double cell;
    uint32_t row0, row1;
    float sy;
};

// Octave values of pixels x0 .. x0 + n − 1 whose cell indices all lie within
// 32-bit range (so low32 is a plain conversion).
LV_KERNEL_BUILDS(avx512, void, octaveSegment, (const RowOctave& o, const double* u, uint64_t n, float* out), (o, u, n, out))
{
    double gx[kGrainSegment], cell[kGrainSegment];
    for (uint64_t i = 0; i < n; ++i) {
        gx[i] = u[i] / o.cell;
        cell[i] = std::floor(gx[i]);
    }
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t il = static_cast<uint32_t>(static_cast<int32_t>(cell[i]));
        const float sx = smooth(static_cast<float>(gx[i] - cell[i]));
        out[i] = blend(latticeValue(il, o.row0), latticeValue(il + 1, o.row0), latticeValue(il, o.row1),
                       latticeValue(il + 1, o.row1), sx, o.sy);
    }
}

// Grain positions (x + 0.5) · scale + origin of pixels x0 .. x0 + n − 1.
LV_KERNEL_BUILDS(avx512, void, positions, (double* __restrict u, uint64_t x0, uint64_t n, double scale, double origin), (u, x0, n, scale, origin))
{
    // x0 + i in double from two exact parts (columns stay far below 2^53).
    const auto first = static_cast<double>(x0);
    for (uint64_t i = 0; i < n; ++i)
        u[i] = ((first + static_cast<double>(static_cast<int32_t>(i))) + 0.5) * scale + origin;
}

// The same for any cell index, through low32.
void octaveSegmentWide(const RowOctave& o, const double* u, uint64_t n, float* out)
{
    for (uint64_t i = 0; i < n; ++i) {
        const double gx = u[i] / o.cell;
        const double c = std::floor(gx);
        const uint32_t il = low32(c);
        out[i] = blend(latticeValue(il, o.row0), latticeValue(il + 1, o.row0), latticeValue(il, o.row1),
                       latticeValue(il + 1, o.row1), smooth(static_cast<float>(gx - c)), o.sy);
    }
}

// The pixels as words (R in the lowest byte) in and out, so that the loop
// has no byte scatter and no branch: with both it would not vectorise.
LV_KERNEL_BUILDS(avx512, void, grainWords, (const uint32_t* __restrict in, uint32_t* __restrict out, const float* __restrict fine, const float* __restrict coarse, uint64_t n, float rough, float strength), (in, out, fine, coarse, n, rough, strength))
{
    for (uint64_t i = 0; i < n; ++i) {
        const float grain = coarse[i] + (fine[i] - coarse[i]) * rough;
        const uint32_t word = in[i];
        const uint32_t ai = word >> 24;
        // Transparent pixels are worked out under alpha 1 and keep their bytes.
        const float a = static_cast<float>(static_cast<int32_t>(ai + static_cast<uint32_t>(ai == 0)));
        const float k = 255.0f / a;
        const float r = static_cast<float>(static_cast<int32_t>(word & 255u)) * k;
        const float g = static_cast<float>(static_cast<int32_t>((word >> 8) & 255u)) * k;
        const float b = static_cast<float>(static_cast<int32_t>((word >> 16) & 255u)) * k;
        const float Y = gfx::rec709LuminanceFloat(r, g, b) / 255.0f;
        const float l = std::min(1.0f, Y);
        const float w = (2.4f * l) * (1.0f - l) + 0.4f;
        const float delta = w * (grain * strength);
        const float back = a / 255.0f;
        // clamp to 0..255 (NaN to 0), then ⌊x + 0.5⌋ of a non-negative value:
        // truncation.
        const auto channel = [&](float v) {
            const float clamped = std::min(std::max(0.0f, v + delta), 255.0f);
            return static_cast<uint32_t>(static_cast<int32_t>(clamped * back + 0.5f));
        };
        const uint32_t grained = channel(r) | (channel(g) << 8) | (channel(b) << 16) | (word & 0xFF000000u);
        const uint32_t keep = 0u - static_cast<uint32_t>(ai == 0);
        out[i] = (word & keep) | (grained & ~keep);
    }
}

void grainPixels(uint8_t* p, const float* fine, const float* coarse, uint64_t n, float rough, float strength)
{
    uint32_t words[kGrainSegment], grained[kGrainSegment];
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(words, p, 4 * n);
        grainWords(words, grained, fine, coarse, n, rough, strength);
        std::memcpy(p, grained, 4 * n);
        return;
    }
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* px = p + 4 * i;
        words[i] = uint32_t(px[0]) | (uint32_t(px[1]) << 8) | (uint32_t(px[2]) << 16) | (uint32_t(px[3]) << 24);
    }
    grainWords(words, grained, fine, coarse, n, rough, strength);
    for (uint64_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) p[4 * i + c] = static_cast<uint8_t>(grained[i] >> (8 * c));
}

} // namespace

namespace {
void grainRows(gfx::MutablePixelView pixels, const FilmGrainSettings& s, const GrainSetup& g, uint64_t firstRow,
               uint64_t endRow);
} // namespace

void addFilmGrain(gfx::MutablePixelView pixels, const FilmGrainSettings& s) noexcept
{
    GrainSetup g;
    if (!prepareGrain(pixels, s, g)) return;
    // Every row works out its noise from its own place in the picture, so the
    // rows go in concurrent regions with the same result.
    gfx::forEachRowRegion(pixels.width, pixels.height, gfx::RowWork::heavy, [&](const gfx::RowRegion& region) {
        grainRows(pixels, s, g, region.first, region.end);
    });
}

namespace {

void grainRows(gfx::MutablePixelView pixels, const FilmGrainSettings& s, const GrainSetup& g, uint64_t firstRow,
               uint64_t endRow)
{
    double u[kGrainSegment];
    float values[2][kGrainSegment];
    for (uint64_t y = firstRow; y < endRow; ++y) {
        const double v = (static_cast<double>(y) + 0.5) * s.scale + s.originY;
        RowOctave oct[2];
        for (int k = 0; k < 2; ++k) {
            const double gy = v / g.cells[k];
            const double j = std::floor(gy);
            const uint32_t jl = low32(j);
            oct[k] = {g.cells[k], latticeRow(jl, g.mixing[k]), latticeRow(jl + 1, g.mixing[k]),
                      smooth(static_cast<float>(gy - j))};
        }
        uint8_t* row = pixels.row(y);
        for (uint64_t x0 = 0; x0 < pixels.width; x0 += kGrainSegment) {
            const uint64_t n = std::min(kGrainSegment, pixels.width - x0);
            positions(u, x0, n, s.scale, s.originX);
            for (int k = 0; k < 2; ++k) {
                // Positions grow along the row, so the ends bound every cell index.
                const double first = std::floor(u[0] / oct[k].cell), last = std::floor(u[n - 1] / oct[k].cell);
                if (first >= -2147483648.0 && last <= 2147483646.0)
                    octaveSegment(oct[k], u, n, values[k]);
                else
                    octaveSegmentWide(oct[k], u, n, values[k]);
            }
            grainPixels(row + 4 * x0, values[0], values[1], n, g.rough, g.strength);
        }
    }
}

} // namespace

namespace reference {

void addFilmGrain(gfx::MutablePixelView pixels, const FilmGrainSettings& s) noexcept
{
    GrainSetup g;
    if (!prepareGrain(pixels, s, g)) return;
    for (uint64_t y = 0; y < pixels.height; ++y) {
        const double v = (static_cast<double>(y) + 0.5) * s.scale + s.originY;
        for (uint64_t x = 0; x < pixels.width; ++x) {
            const double u = (static_cast<double>(x) + 0.5) * s.scale + s.originX;
            float value[2];
            for (int k = 0; k < 2; ++k) {
                const double gx = u / g.cells[k], gy = v / g.cells[k];
                const double i = std::floor(gx), j = std::floor(gy);
                const uint32_t il = low32(i), jl = low32(j);
                const float sx = smooth(static_cast<float>(gx - i));
                const float sy = smooth(static_cast<float>(gy - j));
                const uint32_t r0 = latticeRow(jl, g.mixing[k]), r1 = latticeRow(jl + 1, g.mixing[k]);
                value[k] = blend(latticeValue(il, r0), latticeValue(il + 1, r0), latticeValue(il, r1),
                                 latticeValue(il + 1, r1), sx, sy);
            }
            const float grain = value[1] + (value[0] - value[1]) * g.rough;
            applyGrain(pixels.row(y) + 4 * x, grain, g.strength);
        }
    }
}

} // namespace reference

namespace {

// The vignette's constants, from the settings as the plain form makes them.
struct VignetteSteps {
    double mid, rk, fe, am, hp, colour[3];

    explicit VignetteSteps(const VignetteSettings& s)
    {
        const auto clamp01 = [](double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); };
        mid = s.midpoint / 100.0 * 0.85;
        rk = (1.0 - s.roundness / 100.0) * 0.5;
        fe = std::max(s.feather / 100.0, 0.05);
        am = clamp01(s.amount / 100.0);
        hp = -s.highlights / 100.0;
        colour[0] = clamp01(s.red), colour[1] = clamp01(s.green), colour[2] = clamp01(s.blue);
    }
};

// clamp(v, 0, 1) in a form that vectorises.
inline double clampUnit(double v)
{
    const double low = v < 0.0 ? 0.0 : v;
    return v > 1.0 ? 1.0 : low;
}

// The reach of the vignette at a pixel (the smoothstep of its distance).
inline double vignetteReach(double nx, double ny, double rk, double mid, double fe)
{
    const double box = std::max(std::fabs(nx), std::fabs(ny));
    const double rad = std::sqrt(nx * nx + ny * ny) / 1.4142135623730951;
    const double t = clampUnit(((box - rad) * rk + rad - mid) / fe);
    return (t * t) * (3.0 - 2.0 * t);
}

// repremultiplyDouble's value before its conversion to a byte.
inline double premultipliedValue(double x, double a)
{
    const double r = std::round(x * a);
    return r > 0.0 ? std::min(r, a) : 0.0;
}

constexpr int32_t kVignetteBlock = 256;

// c / 255 of every byte: the straight value of a channel under alpha 255.
constexpr std::array<double, 256> kOverOpaque = [] {
    std::array<double, 256> t{};
    for (int c = 0; c < 256; ++c) t[size_t(c)] = static_cast<double>(c) / 255.0;
    return t;
}();

// The horizontal places nx of a block of columns, worked out once for all
// the rows a block of columns goes through. Columns are counted from the
// block's first as a double: whole numbers, so x0 + i is the column exactly.
LV_KERNEL_BUILDS(avx512, void, vignetteColumns, (double* __restrict nx, int32_t n, double x0, double rectX, double rectWidth), (nx, n, x0, rectX, rectWidth))
{
    for (int32_t i = 0; i < n; ++i) nx[i] = 2.0 * ((x0 + static_cast<double>(i) + 0.5 - rectX) / rectWidth) - 1.0;
}

LV_KERNEL_BUILDS(avx512, void, vignetteReaches, (double* __restrict sm, const double* __restrict nx, int32_t n, double ny, const VignetteSteps& k), (sm, nx, n, ny, k))
{
    const double rk = k.rk, mid = k.mid, fe = k.fe;
    for (int32_t i = 0; i < n; ++i) sm[i] = vignetteReach(nx[i], ny, rk, mid, fe);
}

using detail::loadPixel;
using detail::storePixel;

// The colour laid over pixels that the vignette reaches, as words in and out
// (the bytes' loads and stores do not vectorise beside lanes of doubles).
// Every value is worked out for every pixel; the pixels the plain form leaves
// alone keep their word through a mask. `form` holds kOpaque when every pixel
// is opaque, which takes the straight colour from a table instead of three
// divisions, and kPainting to lay the colour over transparent pixels too.
constexpr int kOpaque = 1, kPainting = 2;

LV_KERNEL_BUILDS_TEMPLATE(int form, form, avx512, void, vignettePixels, (uint8_t* __restrict p, const double* __restrict reach, int32_t n, const VignetteSteps& k), (p, reach, n, k))
{
    const double hp = k.hp, am = k.am, c0 = k.colour[0], c1 = k.colour[1], c2 = k.colour[2];
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t word = loadPixel(p + 4 * i);
        const auto ai = static_cast<int32_t>(word >> 24);
        const double a = static_cast<double>(ai);
        const auto byte = [&](int shift) { return static_cast<int32_t>((word >> shift) & 255u); };
        // Straight colour as unpremultiplyDouble gives it, 0 under alpha 0.
        const auto straight = [&](int shift) {
            if constexpr ((form & kOpaque) != 0) {
                return kOverOpaque[static_cast<size_t>(byte(shift))];
            } else {
                const double divisor = ai > 0 ? a : 1.0;
                const double value = std::min(1.0, static_cast<double>(byte(shift)) / divisor);
                return ai > 0 ? value : 0.0;
            }
        };
        const double r = straight(0), g = straight(8), bl = straight(16);
        const double sm = reach[i];
        // Under alpha 0 the colour is 0, and so is hl.
        const double Y = gfx::rec709Luminance(r, g, bl);
        const double hl = clampUnit((Y - 0.45) / 0.55);
        const double cover = (hl * hp + 1.0) * (sm * am);
        const auto byteOf = [](double v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); };
        uint32_t worked, write;
        if constexpr ((form & kPainting) != 0) {
            const double A = kOverOpaque[static_cast<size_t>(ai)];
            const double A2 = (1.0 - A) * cover + A;
            const double alpha = std::min(255.0, std::round(A2 * 255.0));
            const auto channel = [&](double colour, double c) {
                return byteOf(premultipliedValue((colour * cover + (A * c) * (1.0 - cover)) / A2, alpha));
            };
            worked = channel(c0, r) | (channel(c1, g) << 8) | (channel(c2, bl) << 16) | (byteOf(alpha) << 24);
            write = 0u - static_cast<uint32_t>((sm > 0.0) & (A2 > 0.0));
        } else {
            const auto channel = [&](double colour, double c) {
                return byteOf(premultipliedValue((colour - c) * cover + c, a));
            };
            worked = channel(c0, r) | (channel(c1, g) << 8) | (channel(c2, bl) << 16) | (word & 0xFF000000u);
            write = 0u - static_cast<uint32_t>((ai > 0) & (sm > 0.0));
        }
        storePixel(p + 4 * i, (word & ~write) | (worked & write));
    }
}

inline bool allOpaque(const uint8_t* p, int32_t n)
{
    uint32_t alpha = 255;
    for (int32_t i = 0; i < n; ++i) alpha &= p[4 * i + 3];
    return alpha == 255;
}

} // namespace

void applyVignette(gfx::MutablePixelView pixels, const VignetteSettings& s) noexcept
{
    if (!(s.rectHeight > 0) || !(s.rectWidth > 0) || pixels.width == 0 || pixels.height == 0 ||
        pixels.data == nullptr || !(s.amount > 0))
        return;
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    const VignetteSteps k(s);
    constexpr auto block = static_cast<uint64_t>(kVignetteBlock);
    alignas(64) double nx[kVignetteBlock], reach[kVignetteBlock];
    // A block of columns at a time through every row, so that its places are
    // worked out once. The pixels are worked only between the first and the
    // last the vignette reaches in a row of the block: the others keep their
    // bytes anyway.
    for (uint64_t x0 = 0; x0 < pixels.width; x0 += block) {
        const auto n = static_cast<int32_t>(std::min(block, pixels.width - x0));
        vignetteColumns(nx, n, static_cast<double>(x0), s.rectX, s.rectWidth);
        for (uint64_t y = 0; y < pixels.height; ++y) {
            const double ny = 2.0 * ((static_cast<double>(y) + 0.5 - s.rectY) / s.rectHeight) - 1.0;
            vignetteReaches(reach, nx, n, ny, k);
            int32_t first = 0, end = n;
            while (first < end && !(reach[first] > 0.0)) ++first;
            while (end > first && !(reach[end - 1] > 0.0)) --end;
            if (first == end) continue;
            uint8_t* p = pixels.row(y) + 4 * (x0 + uint64_t(first));
            const bool opaque = allOpaque(p, end - first);
            if (s.paintTransparent) {
                if (opaque)
                    vignettePixels<kOpaque | kPainting>(p, reach + first, end - first, k);
                else
                    vignettePixels<kPainting>(p, reach + first, end - first, k);
            } else if (opaque) {
                vignettePixels<kOpaque>(p, reach + first, end - first, k);
            } else {
                vignettePixels<0>(p, reach + first, end - first, k);
            }
        }
    }
}

namespace reference {

void applyVignette(gfx::MutablePixelView pixels, const VignetteSettings& s) noexcept
{
    if (!(s.rectHeight > 0) || !(s.rectWidth > 0) || pixels.width == 0 || pixels.height == 0 ||
        pixels.data == nullptr || !(s.amount > 0))
        return;
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    const auto clamp01 = [](double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); };
    const double mid = s.midpoint / 100.0 * 0.85;
    const double rk = (1.0 - s.roundness / 100.0) * 0.5;
    const double fe = std::max(s.feather / 100.0, 0.05);
    const double am = clamp01(s.amount / 100.0);
    const double hp = -s.highlights / 100.0;
    const double colour[3] = {clamp01(s.red), clamp01(s.green), clamp01(s.blue)};

    for (uint64_t y = 0; y < pixels.height; ++y) {
        const double ny = 2.0 * ((static_cast<double>(y) + 0.5 - s.rectY) / s.rectHeight) - 1.0;
        uint8_t* row = pixels.row(y);
        for (uint64_t x = 0; x < pixels.width; ++x) {
            uint8_t* p = row + 4 * x;
            const uint8_t a = p[3];
            if (a == 0 && !s.paintTransparent) continue;
            const double nx = 2.0 * ((static_cast<double>(x) + 0.5 - s.rectX) / s.rectWidth) - 1.0;
            const double box = std::max(std::fabs(nx), std::fabs(ny));
            // sqrt, not hypot: the coordinates are within a few units, far from
            // overflow, and the library hypot costs more than the rest of the pixel.
            const double rad = std::sqrt(nx * nx + ny * ny) / 1.4142135623730951;
            const double t = clamp01(((box - rad) * rk + rad - mid) / fe);
            const double sm = (t * t) * (3.0 - 2.0 * t);
            if (!(sm > 0.0)) continue;
            const double A = a / 255.0;
            double c[3] = {0, 0, 0};
            double hl = 0;
            if (a > 0) {
                for (int k = 0; k < 3; ++k) c[k] = gfx::unpremultiplyDouble(p[k], a);
                const double Y = gfx::rec709Luminance(c[0], c[1], c[2]);
                hl = clamp01((Y - 0.45) / 0.55);
            }
            const double cover = (hl * hp + 1.0) * (sm * am);
            if (!s.paintTransparent) {
                for (int k = 0; k < 3; ++k) p[k] = gfx::repremultiplyDouble((colour[k] - c[k]) * cover + c[k], a);
                continue;
            }
            const double A2 = (1.0 - A) * cover + A;
            if (!(A2 > 0.0)) continue;
            const double alpha = std::min(255.0, std::round(A2 * 255.0));
            const auto newAlpha = static_cast<uint8_t>(alpha);
            for (int k = 0; k < 3; ++k) {
                const double value = (colour[k] * cover + (A * c[k]) * (1.0 - cover)) / A2;
                p[k] = gfx::repremultiplyDouble(value, newAlpha);
            }
            p[3] = newAlpha;
        }
    }
}


} // namespace reference

} // namespace lv::kernels
