#pragma once
// A PNG read from a stream in two steps: the header first, so that a caller
// with rules of its own (a project package: PNG only, one image, at most 8
// bits per sample, gray masks) can judge the file and reserve its pixel
// budget before any pixel memory exists; then the pixels, straight into the
// memory of the image that keeps them. The stream is pulled in small pieces,
// never held whole.
//
// Files are untrusted: sizes are judged against the caller's limits right
// after the header, ancillary chunks are bounded (no chunk allocation above
// a few megabytes, at most 128 cached), and an animated PNG is recognised by
// its animation control chunk. Colour profiles are not applied: the pixels are
// taken as sRGB, which is what the program itself writes.

#include "platform/base/Expected.h"
#include "platform/codec/ImageCodec.h"
#include "platform/gfx/Image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace lv::codec {

struct PngHeader {
    int64_t width = 0;
    int64_t height = 0;
    int bitDepth = 0;          // bits per sample: 1, 2, 4, 8 or 16
    bool color = false;        // RGB or palette; false for gray
    bool palette = false;
    bool alphaChannel = false; // gray + alpha or RGBA
    bool transparency = false; // a tRNS chunk (a transparent colour or palette alpha)
    bool animated = false;     // an animation control chunk: more than one image
    bool interlaced = false;

    // 8-bit gray without any alpha: the form of a layer mask.
    bool isGray8() const { return !color && !alphaChannel && !transparency && bitDepth == 8; }
};

class PngReader {
public:
    // Fills `buffer` with up to `size` bytes and returns how many it gave (0 at
    // the end of the stream), or nothing when reading failed.
    using Source = std::function<std::optional<size_t>(uint8_t* buffer, size_t size)>;

    // Reads the signature and every chunk up to the image data. `unreadable`
    // for anything that is not a whole PNG header, `tooLarge` for a side over
    // the limits' side or a picture over their pixel count.
    static Expected<std::unique_ptr<PngReader>, CodecError> open(Source source, const DecodeLimits& limits);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    const PngHeader& header() const;

    // The picture as premultiplied RGBA (gray expanded, palettes and
    // transparent colours turned into alpha). `unsupported` for more than 8
    // bits per sample, `unreadable` for damaged image data. Once per reader.
    Expected<gfx::ImageRef, CodecError> readRGBA();
    // The picture as 8-bit gray; `unsupported` unless isGray8(). Once per reader.
    Expected<gfx::ImageRef, CodecError> readGray();

    struct State;

private:
    explicit PngReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A whole PNG file held in memory, read as PngReader would read it (the same
// pixels and errors: premultiplied RGBA, or 8-bit gray when `gray`, which is
// `unsupported` unless the file is 8-bit gray). Files as the program writes
// them — 8-bit gray, RGB or RGBA, not interlaced, no palette or transparency
// chunk — are inflated by libdeflate in one call straight into the memory of
// the picture and unfiltered there, several times faster than libpng row by
// row; any other file, and any file whose chunks fail a check, goes through
// PngReader. The file's memory is the decoder's to use: the image data of
// several IDAT chunks is gathered in place rather than copied, so the bytes
// may be left changed.
Expected<gfx::ImageRef, CodecError> decodePngInMemory(std::span<uint8_t> file, bool gray, const DecodeLimits& limits);

} // namespace lv::codec
