#pragma once
// Reading and writing picture files over the format libraries (libjpeg-turbo,
// libpng, libtiff, libheif) with Little CMS for embedded colour profiles.
//
// Every decoded picture comes out the way the rest of the program keeps pixels:
// upright (the file's orientation applied once), sRGB, 8 bits per channel,
// RGBA with premultiplied alpha. Files are untrusted: sizes are checked against
// the caller's limits from the header, before any pixel memory is allocated,
// and every library runs with its own safety limits.

#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lv::codec {

// What a file holds, judged from its first bytes only.
enum class ImageFormat : uint8_t {
    unknown,   // nothing we recognise
    jpeg,
    png,
    heic,      // HEIF with HEVC-coded pictures
    tiff,
    gif,
    photoshop, // "8BPS"
    other,     // a picture format we recognise but do not read (BMP, WebP, AVIF, ...)
};

ImageFormat detectFormat(std::span<const uint8_t> bytes) noexcept;

struct CodecError {
    enum class Code : uint8_t {
        unreadable,  // damaged, truncated or not what it claims to be
        unsupported, // a kind of file this layer does not read
        tooLarge,    // over the caller's side or pixel limit
        encode,      // an encoder refused the pixels
    };
    Code code = Code::unreadable;
    // What went wrong, for tests and diagnostics; never shown to users.
    std::string detail;
};

struct DecodeLimits {
    int64_t maxSide = 30000;      // largest width or height accepted
    int64_t maxPixels = 0;        // largest width × height accepted
};

struct DecodeOptions {
    DecodeLimits limits;
    // When positive, the caller only needs a picture whose longer side is at
    // least this long: formats that can decode at reduced size (JPEG) do so,
    // others decode at full size. The limits still apply to the full size.
    int64_t reducedLongSide = 0;
};

struct DecodedPicture {
    gfx::ImageRef image;          // upright, sRGB, premultiplied RGBA8
    ImageFormat format = ImageFormat::unknown;
    int64_t fullWidth = 0;        // upright size at full resolution (equal to the
    int64_t fullHeight = 0;       // image's size unless a reduced decode was asked for)
};

// Decodes image 0 of a JPEG, PNG, HEIC or TIFF file. Other formats give
// `unsupported`; a picture over the limits gives `tooLarge` before any pixel is
// allocated; anything damaged or truncated gives `unreadable`.
Expected<DecodedPicture, CodecError> decodeImage(std::span<const uint8_t> bytes, const DecodeOptions& options);

// JPEG from premultiplied RGBA8 pixels. Transparent areas are laid over the
// opaque background colour first.
struct JpegEncodeOptions {
    double quality = 0.85;                      // clamped to 0...1
    uint8_t background[3] = {255, 255, 255};     // sRGB bytes
    std::optional<double> dotsPerInch;           // written as the file's density
};
Expected<std::vector<uint8_t>, CodecError> encodeJpeg(const gfx::PixelView& pixels, const JpegEncodeOptions& options);

// PNG from premultiplied RGBA8 pixels: straight-alpha RGBA, or RGB when every
// pixel is opaque; from gray pixels, 8-bit gray without alpha.
struct PngEncodeOptions {
    std::optional<double> dotsPerInch;
};
Expected<std::vector<uint8_t>, CodecError> encodePng(const gfx::PixelView& pixels, const PngEncodeOptions& options);
// The same, handing the file's bytes to `sink` piece by piece (false from
// the sink stops the writing with `encode`), so that a large file need not be
// held whole in memory. The pieces come in order, one call at a time, from
// whichever of the encoding threads has the next one.
using ByteSink = std::function<bool(std::span<const uint8_t>)>;
Expected<void, CodecError> encodePng(const gfx::PixelView& pixels, const PngEncodeOptions& options,
                                     const ByteSink& sink);

// A premultiplied RGBA8 picture shrunk by area averaging to outWidth × outHeight,
// where output pixel (x, y) covers the source box [x / scaleX, (x + 1) / scaleX) ×
// [y / scaleY, (y + 1) / scaleY). Parts of a box that fall outside the source
// count as transparent, so an output slightly larger than source × scale gets
// partly covered edge pixels. Scales must lie in (0, 1].
Expected<gfx::ImageRef, gfx::ImageError> scaleDownByArea(const gfx::PixelView& source, int outWidth, int outHeight,
                                                         double scaleX, double scaleY);

} // namespace lv::codec
