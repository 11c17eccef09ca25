/*
 * Turns rows of gray, RGB or CMYK samples, 8 or 16 bits deep, into 8-bit premultiplied RGBA. The
 * two make functions fix the source layout and try to build a Little CMS transform to sRGB, from
 * an ICC profile or from coded primaries and a transfer curve. If that yields nothing, the
 * converter still works and convertRow takes the plain arithmetic path. With a transform,
 * convertRow feeds it straight colour and premultiplies the result afterwards. The transform is
 * shared between threads, so scratch memory is kept per thread and not in the converter.
 */
#include "detail/CodecInternal.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <lcms2.h>
#include <vector>

namespace lv::codec::detail {

// Owns the context together with the transform made in it. The transform has to go first, because
// it lives in the context's memory; a copy would release both twice, so copying is off.
struct PixelConverter::Transform {
    cmsContext context = nullptr;
    cmsHTRANSFORM transform = nullptr;
    Transform() = default;
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
    ~Transform()
    {
        if (transform) cmsDeleteTransform(transform);
        if (context) cmsDeleteContext(context);
    }
};

namespace {

// Profiles come from untrusted files: Little CMS reports its complaints here
// instead of anywhere global.
void silentLog(cmsContext, cmsUInt32Number, const char*) {}

struct ProfileCloser {
    void operator()(void* p) const
    {
        if (p) cmsCloseProfile(p);
    }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

// Gives the colour space a profile must declare to fit the layout; makeTransform drops a profile
// that says otherwise.
cmsColorSpaceSignature signatureOf(ColorModel model)
{
    switch (model) {
    case ColorModel::gray: return cmsSigGrayData;
    case ColorModel::rgb: return cmsSigRgbData;
    case ColorModel::cmyk: return cmsSigCmykData;
    }
    return cmsSigRgbData;
}

// Describes a source pixel to Little CMS. Alpha and padding both count as one extra channel that
// takes no part in the colour: 8-bit RGB with alpha is 3 channels of 1 byte plus 1 extra, 4 bytes
// a pixel. The flavor bit marks CMYK stored with its values reversed.
cmsUInt32Number inputFormat(const SourceLayout& layout)
{
    const int bytes = layout.bitsPerSample / 8;
    cmsUInt32Number pt = layout.model == ColorModel::gray ? PT_GRAY : layout.model == ColorModel::rgb ? PT_RGB : PT_CMYK;
    const bool extra = layout.alpha != AlphaKind::none || layout.padded;
    return COLORSPACE_SH(pt) | CHANNELS_SH(layout.colorChannels()) | BYTES_SH(bytes) | EXTRA_SH(extra ? 1 : 0) |
           FLAVOR_SH(layout.invertedCmyk ? 1 : 0);
}

// Takes over both the context and the source profile, whatever the outcome; null means that the
// caller goes on without a transform.
std::shared_ptr<const PixelConverter::Transform> makeTransform(const SourceLayout& layout, cmsContext context,
                                                               cmsHPROFILE source)
{
    // Declared before the profile handles so that it is destroyed after them: on an early return
    // the profiles are closed while their context still exists.
    auto holder = std::make_shared<PixelConverter::Transform>();
    holder->context = context;
    ProfileHandle input(source);
    if (!input) return nullptr;
    if (cmsGetColorSpace(input.get()) != signatureOf(layout.model)) return nullptr;
    const auto cls = cmsGetDeviceClass(input.get());
    // Such profiles do not describe the colours of a device's samples, so they cannot serve as a
    // source even when their colour space matches.
    if (cls == cmsSigLinkClass || cls == cmsSigAbstractClass || cls == cmsSigNamedColorClass) return nullptr;
    ProfileHandle srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb) return nullptr;
    // 16-bit sources stay at 16 bits through the transform, so that the rounding to 8 bits happens
    // once, together with the alpha, in convertRow.
    const cmsUInt32Number output = layout.bitsPerSample == 16 ? TYPE_RGBA_16 : TYPE_RGBA_8;
    cmsUInt32Number flags = cmsFLAGS_NOCACHE; // shared by several threads
    // Without this flag the transform leaves the fourth output channel unwritten; convertRow
    // relies on that channel holding the source's alpha whenever the layout has one.
    if (layout.alpha != AlphaKind::none) flags |= cmsFLAGS_COPY_ALPHA;
    holder->transform =
        cmsCreateTransformTHR(context, input.get(), inputFormat(layout), srgb.get(), output, INTENT_PERCEPTUAL, flags);
    if (!holder->transform) return nullptr;
    return holder;
}

cmsContext newContext()
{
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (context) cmsSetLogErrorHandlerTHR(context, silentLog);
    return context;
}

// Rounds to the nearest value: 32896 gives (8388480 + 32767) / 65535 = 128. The largest sum is
// about 16.7 million, well within 32 bits.
constexpr uint8_t to8(uint32_t v16) { return static_cast<uint8_t>((v16 * 255 + 32767) / 65535); }

// Straight 16-bit colour c under 16-bit alpha a, premultiplied and rounded to
// 8 bits in one step.
constexpr uint8_t premultiplied16To8(uint32_t c, uint32_t a)
{
    // The product reaches about 1.1e12, hence 64 bits. Full colour 65535 under alpha 32896 gives
    // 128, the same as to8 makes of that alpha.
    constexpr uint64_t full = 65535ull * 65535ull;
    return static_cast<uint8_t>((uint64_t(c) * a * 255 + full / 2) / full);
}

// Copies the bytes because a row pointer need not be aligned for uint16_t. Samples are taken in
// the machine's own byte order, so a decoder has to swap them beforehand where the file differs.
uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Straight colour from premultiplied, so that profiles act on real colours.
void unpremultiplyRow(const SourceLayout& layout, const uint8_t* src, uint8_t* dst, int width)
{
    const int n = layout.colorChannels();
    const int spp = layout.samplesPerPixel();
    if (layout.bitsPerSample == 8) {
        for (int x = 0; x < width; ++x, src += spp, dst += spp) {
            const uint8_t a = src[n];
            // A colour above its alpha has no straight equivalent, so it is cut to the alpha
            // first: 200 under 100 counts as 100. Zero alpha is handled apart because there is
            // nothing to divide by.
            for (int c = 0; c < n; ++c) dst[c] = a == 0 ? 0 : gfx::unpremultiply(std::min(src[c], a), a);
            dst[n] = a;
        }
        return;
    }
    for (int x = 0; x < width; ++x, src += 2 * spp, dst += 2 * spp) {
        const uint32_t a = load16(src + 2 * n);
        for (int c = 0; c < n; ++c) {
            const uint32_t v = std::min<uint32_t>(load16(src + 2 * c), a);
            // The sum is at most 65535 * 65535 + 32767 = 4294868992 and still fits in 32 bits. The
            // cut above keeps the quotient within 65535.
            store16(dst + 2 * c, a == 0 ? 0 : static_cast<uint16_t>((v * 65535 + a / 2) / a));
        }
        store16(dst + 2 * n, static_cast<uint16_t>(a));
    }
}

// CMYK ink to RGB without a profile: each of C, M, Y removes its complement
// scaled by what black leaves.
template <class T, uint32_t Max>
void cmykToRgb(uint32_t c, uint32_t m, uint32_t y, uint32_t k, bool inverted, uint32_t out[3])
{
    // From here on the values mean light let through, not ink. Inverted files store them that way
    // already. With Max = 255, c = 0 and k = 127 become 255 and 128, and red comes out as 128.
    if (!inverted) {
        c = Max - c;
        m = Max - m;
        y = Max - y;
        k = Max - k;
    }
    out[0] = (c * k + Max / 2) / Max;
    out[1] = (m * k + Max / 2) / Max;
    out[2] = (y * k + Max / 2) / Max;
}

void convertPlain8(const SourceLayout& layout, const uint8_t* src, uint8_t* dst, int width)
{
    const int spp = layout.samplesPerPixel();
    const int n = layout.colorChannels();
    // Walk backwards when the row grows in place (fewer source bytes per pixel).
    const bool backwards = src == dst && spp < 4;
    for (int i = 0; i < width; ++i) {
        const int x = backwards ? width - 1 - i : i;
        const uint8_t* s = src + static_cast<size_t>(x) * spp;
        uint8_t* d = dst + static_cast<size_t>(x) * 4;
        // Colour and alpha are both read before d is written, since in place d can cover s itself,
        // as it does at x = 0.
        uint32_t rgb[3] = {0, 0, 0};
        switch (layout.model) {
        case ColorModel::gray: rgb[0] = rgb[1] = rgb[2] = s[0]; break;
        case ColorModel::rgb: rgb[0] = s[0]; rgb[1] = s[1]; rgb[2] = s[2]; break;
        case ColorModel::cmyk: cmykToRgb<uint8_t, 255>(s[0], s[1], s[2], s[3], layout.invertedCmyk, rgb); break;
        }
        uint32_t a = 255;
        if (layout.alpha != AlphaKind::none) a = s[n];
        if (layout.alpha == AlphaKind::straight) {
            for (int c = 0; c < 3; ++c) d[c] = gfx::premultiply(rgb[c], a);
        } else {
            // Without alpha, a is 255 and the colour passes unchanged, with a padding byte
            // ignored. Premultiplied input is held to the rule that colour does not exceed alpha:
            // 200 under 100 becomes 100.
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min(rgb[c], a));
        }
        d[3] = static_cast<uint8_t>(a);
    }
}

void convertPlain16(const SourceLayout& layout, const uint8_t* src, uint8_t* dst, int width)
{
    const int spp = layout.samplesPerPixel();
    const int n = layout.colorChannels();
    for (int x = 0; x < width; ++x, src += 2 * spp, dst += 4) {
        uint32_t rgb[3] = {0, 0, 0};
        switch (layout.model) {
        case ColorModel::gray: rgb[0] = rgb[1] = rgb[2] = load16(src); break;
        case ColorModel::rgb: rgb[0] = load16(src); rgb[1] = load16(src + 2); rgb[2] = load16(src + 4); break;
        case ColorModel::cmyk:
            cmykToRgb<uint16_t, 65535>(load16(src), load16(src + 2), load16(src + 4), load16(src + 6),
                                       layout.invertedCmyk, rgb);
            break;
        }
        if (layout.alpha == AlphaKind::none) {
            for (int c = 0; c < 3; ++c) dst[c] = to8(rgb[c]);
            dst[3] = 255;
            continue;
        }
        const uint32_t a16 = load16(src + 2 * n);
        const uint8_t a = to8(a16);
        for (int c = 0; c < 3; ++c) {
            const uint8_t v = layout.alpha == AlphaKind::straight ? premultiplied16To8(rgb[c], a16) : to8(rgb[c]);
            // Matters for premultiplied input whose colour exceeds its alpha: 65535 under 32896
            // becomes 255 and is cut to 128.
            dst[c] = std::min(v, a);
        }
        dst[3] = a;
    }
}

} // namespace

// An empty, unreadable or unsuitable profile is no error: the converter comes back without a
// transform and usesProfile tells the caller so. The profile is closed before the return, so its
// bytes need not outlive the call.
PixelConverter PixelConverter::make(const SourceLayout& layout, std::span<const uint8_t> iccProfile)
{
    PixelConverter converter;
    converter.layout_ = layout;
    if (iccProfile.empty()) return converter;
    cmsContext context = newContext();
    if (!context) return converter;
    cmsHPROFILE profile =
        cmsOpenProfileFromMemTHR(context, iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size()));
    // The transform's holder owns the context from here on, also on failure.
    converter.transform_ = makeTransform(layout, context, profile);
    return converter;
}

// Only RGB that differs from sRGB gets a transform. The primaries are x, y pairs in the order red,
// green, blue, white.
PixelConverter PixelConverter::make(const SourceLayout& layout, const CodedColor& color)
{
    PixelConverter converter;
    converter.layout_ = layout;
    static constexpr double bt709[8] = {0.640, 0.330, 0.300, 0.600, 0.150, 0.060, 0.3127, 0.3290};
    bool isSrgb = color.transfer == CodedColor::Transfer::srgb;
    // Coded values are rounded, so near matches count: a red x of 0.6404 passes as sRGB, 0.680
    // does not.
    for (int i = 0; i < 8 && isSrgb; ++i) isSrgb = std::abs(color.primaries[i] - bt709[i]) < 0.001;
    if (isSrgb || layout.model != ColorModel::rgb) return converter;

    cmsContext context = newContext();
    if (!context) return converter;
    const cmsCIExyY white{color.primaries[6], color.primaries[7], 1.0};
    const cmsCIExyYTRIPLE primaries{{color.primaries[0], color.primaries[1], 1.0},
                                    {color.primaries[2], color.primaries[3], 1.0},
                                    {color.primaries[4], color.primaries[5], 1.0}};
    cmsToneCurve* curve = nullptr;
    switch (color.transfer) {
    // Reached when the curve is sRGB's but the primaries are not. Type 4 takes g, a, b, c, d and
    // gives (aX + b)^g from d upwards and cX below it.
    case CodedColor::Transfer::srgb: {
        const double p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(context, 4, p);
        break;
    }
    // Decodes the signal back to light: at the joint, 0.081 / 4.5 = 0.018.
    case CodedColor::Transfer::bt709: {
        const double p[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
        curve = cmsBuildParametricToneCurve(context, 4, p);
        break;
    }
    case CodedColor::Transfer::gamma22: curve = cmsBuildGamma(context, 2.2); break;
    case CodedColor::Transfer::gamma26: curve = cmsBuildGamma(context, 2.6); break;
    case CodedColor::Transfer::linear: curve = cmsBuildGamma(context, 1.0); break;
    }
    // No holder owns the context yet, so it is released by hand.
    if (!curve) {
        cmsDeleteContext(context);
        return converter;
    }
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
    // The profile keeps its own copies of the curve. The curve has to be freed before
    // makeTransform, which deletes the context it belongs to when it fails.
    cmsFreeToneCurve(curve);
    converter.transform_ = makeTransform(layout, context, profile);
    return converter;
}

// Tells whether a transform was really built, not whether a profile was supplied.
bool PixelConverter::usesProfile() const { return static_cast<bool>(transform_); }

// True when a row already has the output's form. convertInPlace then leaves the padding byte as it
// is, so the decoder must have filled it with 255.
bool PixelConverter::isIdentity() const
{
    return !transform_ && layout_.model == ColorModel::rgb && layout_.bitsPerSample == 8 && layout_.padded;
}

// dst needs room for 4 * width bytes. src may equal dst; with a transform the source row is then
// copied aside first.
void PixelConverter::convertRow(const uint8_t* src, uint8_t* dst, int width) const
{
    if (width <= 0) return;
    if (!transform_) {
        if (layout_.bitsPerSample == 16) convertPlain16(layout_, src, dst, width);
        else convertPlain8(layout_, src, dst, width);
        return;
    }
    // One pair for each thread, kept between rows so that later rows of the same size or smaller
    // need no allocation.
    thread_local std::vector<uint8_t> input;
    thread_local std::vector<uint8_t> wide;
    const size_t inBytes = static_cast<size_t>(width) * layout_.bytesPerPixel();
    // Profiles apply to straight colour, so the alpha is divided out here and multiplied back in
    // after the transform.
    if (layout_.alpha == AlphaKind::premultiplied) {
        input.resize(inBytes);
        unpremultiplyRow(layout_, src, input.data(), width);
        src = input.data();
    } else if (src == dst) {
        input.assign(src, src + inBytes);
        src = input.data();
    }
    const auto n = static_cast<cmsUInt32Number>(width);
    if (layout_.bitsPerSample == 8) {
        cmsDoTransform(transform_->transform, src, dst, n);
        if (layout_.alpha == AlphaKind::none) {
            // The transform did not write this byte, as no alpha was copied.
            for (int x = 0; x < width; ++x) dst[4 * x + 3] = 255;
        } else {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = dst + 4 * x;
                for (int c = 0; c < 3; ++c) p[c] = gfx::premultiply(p[c], p[3]);
            }
        }
        return;
    }
    // Four 16-bit samples a pixel, so 8 bytes; dst has room for just 4.
    wide.resize(static_cast<size_t>(width) * 8);
    cmsDoTransform(transform_->transform, src, wide.data(), n);
    const uint8_t* w = wide.data();
    for (int x = 0; x < width; ++x, w += 8, dst += 4) {
        // Without alpha the fourth sample was not written by the transform and must not be read.
        // With 65535 in its place, premultiplied16To8 gives the same as to8.
        const uint32_t a16 = layout_.alpha == AlphaKind::none ? 65535 : load16(w + 6);
        const uint8_t a = to8(a16);
        for (int c = 0; c < 3; ++c) dst[c] = std::min(premultiplied16To8(load16(w + 2 * c), a16), a);
        dst[3] = a;
    }
}

// Expects source samples already lying in the picture's own rows, from the start of each. Rows do
// not depend on one another, so regions can be converted in whatever order they come.
void PixelConverter::convertInPlace(gfx::MutablePixelView pixels) const
{
    if (isIdentity()) return;
    gfx::forEachRowRegion(pixels.width, pixels.height, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        const auto begin = static_cast<int64_t>(region.first), end = static_cast<int64_t>(region.end);
        for (int64_t y = begin; y < end; ++y) {
            uint8_t* row = pixels.row(static_cast<int>(y));
            convertRow(row, row, pixels.width);
        }
    });
}

} // namespace lv::codec::detail
