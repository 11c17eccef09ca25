/*
 * Recognises picture files by their leading bytes, sends them to the matching decoder, and shrinks
 * pictures by area averaging. decodeImage runs detectFormat, then one of the detail decoders, then
 * turns the raw pixels upright, so that the picture and the full size it reports share one
 * orientation. Failures come back as error values, and exceptions thrown while decoding are turned
 * into a CodecError. scaleDownByArea stands apart from decoding: it builds one weight table per
 * axis, and the row regions then read both tables while writing their own output rows.
 */
#include "platform/codec/ImageCodec.h"

#include "detail/CodecInternal.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace lv::codec {

namespace {

// Input too short to hold the prefix is simply a mismatch, so callers may test signatures without
// checking the length first.
bool startsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> prefix, size_t at = 0)
{
    if (bytes.size() < at + prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

bool isBrand(std::span<const uint8_t> b, size_t at, const char* brand)
{
    return b.size() >= at + 4 && std::memcmp(b.data() + at, brand, 4) == 0;
}

// ISO base media files: HEIC when the brands say HEVC-coded still pictures.
ImageFormat classifyIsoMedia(std::span<const uint8_t> bytes)
{
    static constexpr const char* hevcBrands[] = {"heic", "heix", "heim", "heis"};
    auto isHevc = [&](size_t at) {
        for (const char* brand : hevcBrands)
            if (isBrand(bytes, at, brand)) return true;
        return false;
    };
    // The main brand sits at offset 8, after the four-byte box size and "ftyp". When it already
    // names HEVC, the list of compatible brands is not consulted.
    if (isHevc(8)) return ImageFormat::heic;
    if (isBrand(bytes, 8, "mif1") || isBrand(bytes, 8, "msf1")) {
        // The box size is big-endian. Reading four bytes unchecked relies on detectFormat having
        // seen at least 12.
        const uint64_t boxSize = uint64_t(bytes[0]) << 24 | uint64_t(bytes[1]) << 16 | uint64_t(bytes[2]) << 8 | bytes[3];
        const size_t end = static_cast<size_t>(std::min<uint64_t>(boxSize, bytes.size()));
        // Compatible brands start at 16, because the minor version fills bytes 12 to 15. A box
        // size of 24 means brands at 16 and 20 are tried. The end is capped by the input length,
        // so an overstated size cannot lead past the data, and a size below 20 tries none.
        for (size_t at = 16; at + 4 <= end; at += 4)
            if (isHevc(at)) return ImageFormat::heic;
    }
    return ImageFormat::other; // AVIF and other HEIF flavours
}

} // namespace

ImageFormat detectFormat(std::span<const uint8_t> b) noexcept
{
    if (startsWith(b, {0xFF, 0xD8, 0xFF})) return ImageFormat::jpeg;
    if (startsWith(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::png;
    // Both byte orders count, each with version 42 (classic TIFF) or 43 (BigTIFF).
    if (startsWith(b, {'I', 'I', 42, 0}) || startsWith(b, {'M', 'M', 0, 42}) || startsWith(b, {'I', 'I', 43, 0}) ||
        startsWith(b, {'M', 'M', 0, 43}))
        return ImageFormat::tiff;
    if (startsWith(b, {'G', 'I', 'F', '8', '7', 'a'}) || startsWith(b, {'G', 'I', 'F', '8', '9', 'a'}))
        return ImageFormat::gif;
    if (startsWith(b, {'8', 'B', 'P', 'S'})) return ImageFormat::photoshop;
    if (b.size() >= 12 && isBrand(b, 4, "ftyp")) return classifyIsoMedia(b);
    // Naming these formats, instead of falling through to unknown, makes decodeImage answer
    // unsupported rather than unreadable.
    if (startsWith(b, {'B', 'M'}) || (startsWith(b, {'R', 'I', 'F', 'F'}) && isBrand(b, 8, "WEBP")) ||
        startsWith(b, {0, 0, 1, 0}) || startsWith(b, {0, 0, 0, 0x0C, 'j', 'P', ' ', ' '}) ||
        startsWith(b, {0xFF, 0x4F, 0xFF, 0x51}) || startsWith(b, {'%', 'P', 'D', 'F'}) ||
        startsWith(b, {0x76, 0x2F, 0x31, 0x01}))
        return ImageFormat::other;
    return ImageFormat::unknown;
}

Expected<DecodedPicture, CodecError> decodeImage(std::span<const uint8_t> bytes, const DecodeOptions& options)
{
    const ImageFormat format = detectFormat(bytes);
    try {
        // Starts out as an error; each case below either replaces it or returns.
        Expected<detail::RawDecode, CodecError> raw = detail::unreadable("not a picture we know");
        switch (format) {
        case ImageFormat::jpeg: raw = detail::decodeJpeg(bytes, options); break;
        case ImageFormat::png: raw = detail::decodePng(bytes, options); break;
        case ImageFormat::tiff: raw = detail::decodeTiff(bytes, options); break;
        case ImageFormat::heic: raw = detail::decodeHeif(bytes, options); break;
        case ImageFormat::gif:
        case ImageFormat::photoshop:
        case ImageFormat::other: return detail::fail(CodecError::Code::unsupported, "a format this layer does not read");
        case ImageFormat::unknown: return detail::unreadable("not a picture we know");
        }
        if (!raw) return unexpected(std::move(raw).error());
        const bool swaps = detail::orientationSwapsSides(raw->orientation);
        auto upright = detail::applyOrientation(std::move(raw->pixels), raw->orientation);
        if (!upright) return unexpected(upright.error());
        DecodedPicture picture;
        picture.image = std::move(*upright).intoImage();
        if (!picture.image) return detail::unreadable("the picture could not be made");
        picture.format = format;
        // The decoder reports the size as stored in the file. With an orientation that swaps the
        // sides, a stored 4000 × 3000 is reported as 3000 × 4000, to match the turned pixels.
        picture.fullWidth = swaps ? raw->fullHeight : raw->fullWidth;
        picture.fullHeight = swaps ? raw->fullWidth : raw->fullHeight;
        return picture;
    } catch (const std::bad_alloc&) {
        // CodecError has no code for lack of memory, so only the detail text tells it from a
        // damaged file.
        return detail::unreadable("out of memory");
    } catch (...) {
        return detail::unreadable("unexpected failure");
    }
}

namespace {

// For each output index, the source indices it covers and their weights (the
// covered length times the scale, so a fully covered box sums to 1).
struct Taps {
    // The weights of all outputs lie end to end in one array: output o owns count[o] of them from
    // offset[o], and they apply to the source indices from first[o] on.
    std::vector<int> first, count;
    std::vector<int> offset;
    std::vector<float> weights;
};

// With 10 source pixels and scale 0.4, output 1 covers 2.5 to 5. It gets source pixels 2, 3 and 4,
// covered by 0.5, 1 and 1, and so weights 0.2, 0.4 and 0.4.
Taps makeTaps(int sourceSize, int outSize, double scale)
{
    Taps taps;
    taps.first.resize(outSize);
    taps.count.resize(outSize);
    taps.offset.resize(outSize);
    for (int o = 0; o < outSize; ++o) {
        const double lo = std::clamp(o / scale, 0.0, double(sourceSize));
        const double hi = std::clamp((o + 1) / scale, 0.0, double(sourceSize));
        // A box wholly past the source has lo and hi both clamped to sourceSize. It still gets the
        // last pixel as its one tap, with weight 0, so that each output has a valid index and
        // comes out transparent.
        const int first = std::min(static_cast<int>(std::floor(lo)), sourceSize - 1);
        const int last = std::max(first, std::min(static_cast<int>(std::ceil(hi)) - 1, sourceSize - 1));
        taps.first[o] = first;
        taps.offset[o] = static_cast<int>(taps.weights.size());
        for (int i = first; i <= last; ++i) {
            const double covered = std::min(hi, i + 1.0) - std::max(lo, double(i));
            taps.weights.push_back(static_cast<float>(std::max(0.0, covered) * scale));
        }
        taps.count[o] = last - first + 1;
    }
    return taps;
}

} // namespace

Expected<gfx::ImageRef, gfx::ImageError> scaleDownByArea(const gfx::PixelView& source, int outWidth, int outHeight,
                                                         double scaleX, double scaleY)
{
    // The scale tests are negated as a whole so that NaN, which fails any comparison, is refused
    // too.
    if (source.format != gfx::PixelFormat::rgba8Premultiplied || source.width < 1 || source.height < 1 ||
        !(scaleX > 0 && scaleX <= 1) || !(scaleY > 0 && scaleY <= 1))
        return unexpected(gfx::ImageError{gfx::ImageError::Code::invalidArgument, "The scale is not valid."});
    auto bitmap = gfx::Bitmap::make(outWidth, outHeight, gfx::PixelFormat::rgba8Premultiplied);
    if (!bitmap) return unexpected(bitmap.error());
    try {
        const Taps tx = makeTaps(source.width, outWidth, scaleX);
        const Taps ty = makeTaps(source.height, outHeight, scaleY);
        gfx::Bitmap& out = *bitmap;
        const size_t rowSamples = static_cast<size_t>(source.width) * 4;
        // An output row costs the source pixels it averages.
        const uint64_t rowWork = source.width * std::max<uint64_t>(1, source.height / static_cast<uint64_t>(outHeight));
        gfx::forEachRowRegion(rowWork, static_cast<uint64_t>(outHeight), gfx::RowWork::light, [&](const gfx::RowRegion& region) {
            const auto begin = static_cast<int64_t>(region.first), end = static_cast<int64_t>(region.end);
            // Rows first (contiguous, so the compiler vectorises it), then
            // columns once per output row.
            std::vector<float> column(rowSamples);
            // The column buffer holds one source-wide row, already averaged vertically; the
            // horizontal weights then reduce it to outWidth pixels. It must be cleared for each
            // output row because the rows are added into it.
            for (int64_t oy = begin; oy < end; ++oy) {
                std::fill(column.begin(), column.end(), 0.0f);
                for (int j = 0; j < ty.count[oy]; ++j) {
                    const float wy = ty.weights[ty.offset[oy] + j];
                    const uint8_t* row = source.row(ty.first[oy] + j);
                    for (size_t i = 0; i < rowSamples; ++i) column[i] += wy * static_cast<float>(row[i]);
                }
                uint8_t* dst = out.row(static_cast<int>(oy));
                for (int ox = 0; ox < outWidth; ++ox) {
                    float sum[4] = {0, 0, 0, 0};
                    const float* w = tx.weights.data() + tx.offset[ox];
                    const float* p = column.data() + static_cast<size_t>(tx.first[ox]) * 4;
                    for (int i = 0; i < tx.count[ox]; ++i, p += 4)
                        for (int c = 0; c < 4; ++c) sum[c] += w[i] * p[c];
                    // Alpha is rounded first because it is the ceiling for the colours:
                    // premultiplied data may not hold a colour above its alpha. Opaque red
                    // averaged equally with a transparent pixel gives 127.5 for both, stored as
                    // 128.
                    const auto a = static_cast<uint8_t>(std::clamp(std::lround(sum[3]), 0l, 255l));
                    for (int c = 0; c < 3; ++c)
                        dst[4 * ox + c] = static_cast<uint8_t>(std::clamp(std::lround(sum[c]), 0l, long(a)));
                    dst[4 * ox + 3] = a;
                }
            }
        });
    } catch (const std::bad_alloc&) {
        return unexpected(gfx::ImageError{gfx::ImageError::Code::outOfMemory, "There is not enough memory for the image."});
    }
    return std::move(*bitmap).intoImage();
}

} // namespace lv::codec
