#pragma once
// Pieces shared by the format readers of platform/codec; not for use outside it.

#ifndef LV_INSIDE_lv_codec
#error "a private header of lv_codec: include it from the library's own sources only"
#endif

#include "platform/codec/ImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Builds a hot loop for AVX2 as well as the baseline, picked when the program
// loads; the same integer arithmetic in both, so the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LV_CODEC_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LV_CODEC_VECTOR_CLONES
#endif

namespace lv::codec::detail {

inline Unexpected<CodecError> fail(CodecError::Code code, std::string detail)
{
    return unexpected(CodecError{code, std::move(detail)});
}
inline Unexpected<CodecError> unreadable(std::string detail)
{
    return fail(CodecError::Code::unreadable, std::move(detail));
}

// Side and pixel-count check of a size read from a header. A side of 0 or less
// is damage, not size.
Expected<void, CodecError> checkHeaderSize(int64_t width, int64_t height, const DecodeLimits& limits);

// Destination pixels of a decode: a premultiplied RGBA8 bitmap, tightly
// packed, allocated without zeroing so that memory is only touched as rows
// arrive (a truncated file that declares a large picture stops before most
// pages are ever used).
Expected<gfx::Bitmap, CodecError> allocatePixels(int64_t width, int64_t height);

// How a reader's rows are laid out before conversion.
enum class ColorModel : uint8_t { gray, rgb, cmyk };
enum class AlphaKind : uint8_t { none, straight, premultiplied };

struct SourceLayout {
    ColorModel model = ColorModel::rgb;
    AlphaKind alpha = AlphaKind::none;
    int bitsPerSample = 8;      // 8, or 16 as native-endian uint16
    bool padded = false;        // 8-bit RGB stored with a fourth, ignored byte
    bool invertedCmyk = false;  // CMYK stored as 255 − ink (Adobe JPEG)

    int colorChannels() const { return model == ColorModel::gray ? 1 : model == ColorModel::rgb ? 3 : 4; }
    int samplesPerPixel() const { return colorChannels() + (alpha != AlphaKind::none || padded ? 1 : 0); }
    int bytesPerPixel() const { return samplesPerPixel() * bitsPerSample / 8; }
};

// Colour primaries and transfer of a picture that names them instead of
// carrying an ICC profile (HEIF's colour information box).
struct CodedColor {
    // Chromaticities x, y of red, green, blue and white.
    double primaries[8] = {};
    enum class Transfer : uint8_t { srgb, bt709, gamma22, gamma26, linear } transfer = Transfer::srgb;
};

// Turns rows of one source layout into premultiplied sRGB RGBA8, through Little
// CMS when the file carries a colour description that fits its pixels. Safe to
// use from several threads at once.
class PixelConverter {
public:
    // An ICC profile that is damaged or does not fit the pixels is ignored, the
    // way viewers do; the pixels are then taken as sRGB (CMYK as plain ink).
    static PixelConverter make(const SourceLayout& layout, std::span<const uint8_t> iccProfile);
    static PixelConverter make(const SourceLayout& layout, const CodedColor& color);

    const SourceLayout& layout() const { return layout_; }
    bool usesProfile() const;
    // True when the rows are already premultiplied sRGB RGBA8 (nothing to do).
    bool isIdentity() const;

    // Converts `width` pixels; src and dst may be the same row when the layout
    // has 4 bytes per pixel.
    void convertRow(const uint8_t* src, uint8_t* dst, int width) const;
    // Converts whole rows that hold the source layout at 4 bytes per pixel,
    // in parallel, in place.
    void convertInPlace(gfx::MutablePixelView pixels) const;

    struct Transform;

private:
    SourceLayout layout_;
    std::shared_ptr<const Transform> transform_;
};

// EXIF orientation (1...8) from a TIFF-structured block (the payload of an
// Exif APP1 segment after "Exif\0\0", or a PNG eXIf chunk); 1 when absent or
// damaged.
int exifOrientation(std::span<const uint8_t> tiffBlock) noexcept;

// The upright picture for an orientation 1...8; returns the input itself for 1.
Expected<gfx::Bitmap, CodecError> applyOrientation(gfx::Bitmap&& pixels, int orientation);
inline bool orientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Format readers. Each checks the header size against the limits before it
// allocates, and returns pixels in file orientation together with the
// orientation to apply (HEIF returns its pictures upright).
struct RawDecode {
    gfx::Bitmap pixels;
    int orientation = 1;
    int64_t fullWidth = 0, fullHeight = 0; // file orientation
};
Expected<RawDecode, CodecError> decodeJpeg(std::span<const uint8_t> bytes, const DecodeOptions& options);
Expected<RawDecode, CodecError> decodePng(std::span<const uint8_t> bytes, const DecodeOptions& options);
Expected<RawDecode, CodecError> decodeTiff(std::span<const uint8_t> bytes, const DecodeOptions& options);
Expected<RawDecode, CodecError> decodeHeif(std::span<const uint8_t> bytes, const DecodeOptions& options);

// PNG written in segments compressed on all cores into `sink` (PngWriting.cpp).
Expected<void, CodecError> encodePngSegmented(const gfx::PixelView& pixels, std::optional<double> dotsPerInch,
                                              const ByteSink& sink);

} // namespace lv::codec::detail
