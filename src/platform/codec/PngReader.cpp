// libpng reports fatal errors with longjmp: the steps that call it are kept
// in functions of their own in which no object with a destructor lives, and
// everything they keep is a member of the reader's state.

#include "platform/codec/PngReader.h"

#include "platform/base/CheckedMath.h"
#include "platform/codec/detail/CodecInternal.h"
#include "platform/gfx/PixelMath.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <png.h>

namespace lv::codec {

namespace {

// No single allocation of libpng's may exceed this: rows and decompressed
// ancillary chunks fit easily, a chunk whose header claims hundreds of
// megabytes does not.
constexpr png_alloc_size_t maxChunkBytes = 8u << 20;
constexpr png_alloc_size_t maxPngAllocation = maxChunkBytes + (1u << 20);
constexpr png_uint_32 maxCachedChunks = 128;

png_voidp boundedAlloc(png_structp, png_alloc_size_t size) { return size <= maxPngAllocation ? std::malloc(size) : nullptr; }
void boundedFree(png_structp, png_voidp p) { std::free(p); }

void onWarning(png_structp, png_const_charp) {}

} // namespace

struct PngReader::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Source source;
    PngHeader header;
    std::string message;
    bool sourceFailed = false;
    bool consumed = false;
    std::shared_ptr<gfx::PixelStorage> storage;
    size_t rowBytes = 0;

    ~State() { png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr); }
};

namespace {

using State = PngReader::State;

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<State*>(png_get_error_ptr(png));
    state->message.clear();
    try {
        state->message = message ? message : "";
    } catch (...) {
    }
    png_longjmp(png, 1);
}

void readBytes(png_structp png, png_bytep out, size_t length)
{
    auto* state = static_cast<State*>(png_get_io_ptr(png));
    while (length > 0) {
        std::optional<size_t> got;
        try {
            got = state->source(out, length);
        } catch (...) {
        }
        if (!got) {
            state->sourceFailed = true;
            png_error(png, "the file could not be read");
        }
        if (*got == 0 || *got > length) png_error(png, "the file ended early");
        out += *got;
        length -= *got;
    }
}

// Unknown chunks reach here; an animation control chunk marks an animated PNG.
int onUnknownChunk(png_structp png, png_unknown_chunkp chunk)
{
    auto* state = static_cast<State*>(png_get_user_chunk_ptr(png));
    if (std::memcmp(chunk->name, "acTL", 4) == 0) state->header.animated = true;
    return 1; // handled: nothing is kept
}

[[gnu::noinline]] void readHeaderSteps(State& s)
{
    png_set_read_fn(s.png, &s, readBytes);
    // Sizes are judged against the caller's limits after the header.
    png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(s.png, maxChunkBytes);
    png_set_chunk_cache_max(s.png, maxCachedChunks);
    png_set_read_user_chunk_fn(s.png, &s, onUnknownChunk);
    png_read_info(s.png, s.info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    s.header.width = width;
    s.header.height = height;
    s.header.bitDepth = bitDepth;
    s.header.color = (colorType & PNG_COLOR_MASK_COLOR) != 0;
    s.header.palette = colorType == PNG_COLOR_TYPE_PALETTE;
    s.header.alphaChannel = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    s.header.transparency = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    s.header.interlaced = interlace != PNG_INTERLACE_NONE;
}

bool runReadHeader(State& s)
{
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s, onError, onWarning, &s, boundedAlloc, boundedFree);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return false;
    if (setjmp(png_jmpbuf(s.png))) return false;
    readHeaderSteps(s);
    return true;
}

LV_CODEC_VECTOR_CLONES void premultiplyRow(uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x) {
        uint8_t* p = row + 4 * x;
        const uint32_t a = p[3];
        p[0] = gfx::premultiply(p[0], a);
        p[1] = gfx::premultiply(p[1], a);
        p[2] = gfx::premultiply(p[2], a);
    }
}

[[gnu::noinline]] void readPixelSteps(State& s, bool rgba)
{
    const int width = static_cast<int>(s.header.width);
    const int height = static_cast<int>(s.header.height);
    if (rgba) {
        if (s.header.palette) png_set_palette_to_rgb(s.png);
        if (!s.header.color && s.header.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
        if (s.header.transparency) png_set_tRNS_to_alpha(s.png);
        if (!s.header.color) png_set_gray_to_rgb(s.png);
        if (!s.header.alphaChannel && !s.header.transparency) png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != s.rowBytes) png_error(s.png, "unexpected row layout");
    uint8_t* base = s.storage->data();
    const bool opaque = !s.header.alphaChannel && !s.header.transparency;
    if (passes == 1) {
        for (int y = 0; y < height; ++y) {
            uint8_t* row = base + static_cast<size_t>(y) * s.rowBytes;
            png_read_row(s.png, row, nullptr);
            if (rgba && !opaque) premultiplyRow(row, width);
        }
    } else {
        // Interlaced rows settle only after the last pass.
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < height; ++y) png_read_row(s.png, base + static_cast<size_t>(y) * s.rowBytes, nullptr);
        if (rgba && !opaque)
            for (int y = 0; y < height; ++y) premultiplyRow(base + static_cast<size_t>(y) * s.rowBytes, width);
    }
    png_read_end(s.png, nullptr);
}

bool runReadPixels(State& s, bool rgba)
{
    if (setjmp(png_jmpbuf(s.png))) return false;
    readPixelSteps(s, rgba);
    return true;
}

Unexpected<CodecError> failure(CodecError::Code code, std::string detail)
{
    return unexpected(CodecError{code, std::move(detail)});
}

} // namespace

PngReader::PngReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
PngReader::~PngReader() = default;

const PngHeader& PngReader::header() const { return state_->header; }

Expected<std::unique_ptr<PngReader>, CodecError> PngReader::open(Source source, const DecodeLimits& limits)
{
    auto state = std::make_unique<State>();
    state->source = std::move(source);
    if (!runReadHeader(*state))
        return failure(CodecError::Code::unreadable, "PNG: " + state->message);
    const PngHeader& h = state->header;
    if (h.width < 1 || h.height < 1) return failure(CodecError::Code::unreadable, "PNG: empty picture");
    const auto pixels = checkedMul(h.width, h.height);
    if (h.width > limits.maxSide || h.height > limits.maxSide || !pixels || (limits.maxPixels > 0 && *pixels > limits.maxPixels))
        return failure(CodecError::Code::tooLarge, "PNG: over the size limits");
    return std::unique_ptr<PngReader>(new PngReader(std::move(state)));
}

namespace {

Expected<gfx::ImageRef, CodecError> readPixels(State& s, bool rgba)
{
    if (s.consumed) return failure(CodecError::Code::unsupported, "PNG: the pixels were read already");
    s.consumed = true;
    if (s.header.bitDepth > 8) return failure(CodecError::Code::unsupported, "PNG: more than 8 bits per sample");
    if (!rgba && !s.header.isGray8()) return failure(CodecError::Code::unsupported, "PNG: not 8-bit gray");
    const gfx::PixelFormat format = rgba ? gfx::PixelFormat::rgba8Premultiplied : gfx::PixelFormat::gray8;
    const auto bytes = gfx::checkedImageBytes(s.header.width, s.header.height, format);
    if (!bytes) return failure(CodecError::Code::tooLarge, "PNG: too large");
    // Not zeroed: every row is written before the image exists.
    auto storage = gfx::PixelStorage::allocate(*bytes, false);
    if (!storage) return failure(CodecError::Code::tooLarge, "PNG: out of memory");
    s.storage = std::move(*storage);
    s.rowBytes = static_cast<size_t>(s.header.width) * gfx::bytesPerPixel(format);
    if (!runReadPixels(s, rgba)) {
        s.storage.reset();
        return failure(CodecError::Code::unreadable, "PNG: " + s.message);
    }
    auto image = gfx::Image::make(static_cast<int>(s.header.width), static_cast<int>(s.header.height), format,
                                  std::move(s.storage), s.rowBytes);
    if (!image) return failure(CodecError::Code::tooLarge, image.error().message);
    return std::move(*image);
}

} // namespace

Expected<gfx::ImageRef, CodecError> PngReader::readRGBA() { return readPixels(*state_, true); }
Expected<gfx::ImageRef, CodecError> PngReader::readGray() { return readPixels(*state_, false); }

} // namespace lv::codec

// ---- Whole files in memory ----------------------------------------------------------------

namespace lv::codec {

namespace {

uint32_t big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// What the one-pass reading needs of a file: its header and where its image
// data lies, every chunk's CRC checked. Nothing when the file needs libpng.
struct PlainPng {
    uint32_t width = 0, height = 0;
    int channels = 0;                             // 1 gray, 3 RGB, 4 RGBA
    std::vector<std::pair<size_t, size_t>> data;  // the IDAT chunks' bodies: where, how long
};

std::optional<PlainPng> plainPng(std::span<const uint8_t> file)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 + 25 || std::memcmp(file.data(), signature, 8) != 0) return std::nullopt;
    PlainPng png;
    size_t at = 8;
    bool header = false, imageDataEnded = false;
    while (true) {
        if (file.size() - at < 12) return std::nullopt;
        const uint32_t length = big32(file.data() + at);
        if (length > file.size() - at - 12) return std::nullopt;
        const uint8_t* type = file.data() + at + 4;
        const uint8_t* body = type + 4;
        if (libdeflate_crc32(0, type, size_t(length) + 4) != big32(body + length)) return std::nullopt;
        const bool critical = (type[0] & 0x20) == 0;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (header || length != 13) return std::nullopt;
            header = true;
            png.width = big32(body);
            png.height = big32(body + 4);
            const uint8_t depth = body[8], colorType = body[9];
            if (depth != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0) return std::nullopt;
            png.channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 6 ? 4 : 0;
            if (png.channels == 0) return std::nullopt;
        } else if (!header) {
            return std::nullopt;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (imageDataEnded) return std::nullopt;
            png.data.emplace_back(size_t(body - file.data()), size_t(length));
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        } else if (critical || std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "acTL", 4) == 0) {
            // A palette, transparency, animation or a chunk unknown to us.
            return std::nullopt;
        } else if (!png.data.empty()) {
            imageDataEnded = true;
        }
        at += size_t(length) + 12;
    }
    if (png.data.empty()) return std::nullopt;
    return png;
}

// The zlib stream of a file's IDAT chunks as one run of bytes, inside the
// file's own memory: one chunk is used where it lies; the bodies of several
// are moved down over the chunk framing between them, which is kept aside so
// that the file can be put back as it was for libpng.
class GatheredImageData {
public:
    GatheredImageData(std::span<uint8_t> file, const std::vector<std::pair<size_t, size_t>>& pieces)
        : file_(file), pieces_(pieces)
    {
        size_t end = pieces_[0].first + pieces_[0].second;
        for (size_t i = 1; i < pieces_.size(); ++i) {
            const auto [from, length] = pieces_[i];
            const size_t framingStart = pieces_[i - 1].first + pieces_[i - 1].second;
            framing_.insert(framing_.end(), file_.data() + framingStart, file_.data() + from);
            std::memmove(file_.data() + end, file_.data() + from, length);
            end += length;
        }
        stream_ = std::span<const uint8_t>(file_.data() + pieces_[0].first, end - pieces_[0].first);
        gathered_ = pieces_.size() > 1;
    }
    std::span<const uint8_t> stream() const { return stream_; }

    // The file as it came, every chunk where it was.
    void restore()
    {
        if (!gathered_) return;
        gathered_ = false;
        size_t at = stream_.size() + pieces_[0].first, framingEnd = framing_.size();
        // Last piece first: each moves up, clear of the pieces below it.
        for (size_t i = pieces_.size() - 1; i >= 1; --i) {
            const auto [from, length] = pieces_[i];
            at -= length;
            std::memmove(file_.data() + from, file_.data() + at, length);
            const size_t framingStart = pieces_[i - 1].first + pieces_[i - 1].second;
            const size_t framingLength = from - framingStart;
            framingEnd -= framingLength;
            std::memcpy(file_.data() + framingStart, framing_.data() + framingEnd, framingLength);
        }
    }

private:
    std::span<uint8_t> file_;
    const std::vector<std::pair<size_t, size_t>>& pieces_;
    std::vector<uint8_t> framing_;
    std::span<const uint8_t> stream_;
    bool gathered_ = false;
};

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One row of the picture from its filtered bytes `in` (C bytes a pixel) into
// `out` (O bytes a pixel: C, or RGB written as opaque RGBA); `above` is the row
// before as written to `out` (zeros for the first). `in` may share memory with
// `out` as long as it lies after it: every byte is read before its place is
// written. False for an unknown filter.
template <int C, int O>
bool unfilterRow(uint8_t filter, const uint8_t* in, const uint8_t* above, uint8_t* out, size_t width)
{
    static_assert(O == C || (C == 3 && O == 4));
    const auto each = [&](auto predict) {
        for (size_t x = 0; x < width; ++x) {
            for (int k = 0; k < C; ++k) out[O * x + k] = uint8_t(in[C * x + k] + predict(x, k));
            if constexpr (O > C) out[O * x + 3] = 255;
        }
    };
    switch (filter) {
    case 0:
        if constexpr (O == C) std::memmove(out, in, width * C);
        else each([](size_t, int) { return 0; });
        return true;
    case 1: each([&](size_t x, int k) { return x > 0 ? out[O * (x - 1) + k] : 0; }); return true;
    case 2: each([&](size_t x, int k) { return above[O * x + k]; }); return true;
    case 3: each([&](size_t x, int k) { return ((x > 0 ? out[O * (x - 1) + k] : 0) + above[O * x + k]) / 2; }); return true;
    case 4:
        each([&](size_t x, int k) {
            const int a = x > 0 ? out[O * (x - 1) + k] : 0, b = above[O * x + k], c = x > 0 ? above[O * (x - 1) + k] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        });
        return true;
    default: return false;
    }
}

Expected<gfx::ImageRef, CodecError> readWithLibpng(std::span<const uint8_t> file, bool gray, const DecodeLimits& limits)
{
    size_t at = 0;
    auto reader = LV_TRY(PngReader::open(
        [&](uint8_t* out, size_t size) -> std::optional<size_t> {
            const size_t n = std::min(size, file.size() - at);
            std::memcpy(out, file.data() + at, n);
            at += n;
            return n;
        },
        limits));
    return gray ? reader->readGray() : reader->readRGBA();
}

} // namespace

Expected<gfx::ImageRef, CodecError> decodePngInMemory(std::span<uint8_t> file, bool gray, const DecodeLimits& limits)
{
    std::optional<PlainPng> png;
    try {
        png = plainPng(file);
    } catch (const std::bad_alloc&) {
        return failure(CodecError::Code::tooLarge, "PNG: out of memory");
    }
    // Gray asked of a colour file, or colour of a gray one: libpng's answers.
    if (!png || (png->channels == 1) != gray) return readWithLibpng(file, gray, limits);
    const int64_t width = png->width, height = png->height;
    const auto pixels = checkedMul(width, height);
    if (width < 1 || height < 1) return failure(CodecError::Code::unreadable, "PNG: empty picture");
    if (width > limits.maxSide || height > limits.maxSide || !pixels || (limits.maxPixels > 0 && *pixels > limits.maxPixels))
        return failure(CodecError::Code::tooLarge, "PNG: over the size limits");
    const gfx::PixelFormat format = gray ? gfx::PixelFormat::gray8 : gfx::PixelFormat::rgba8Premultiplied;
    const auto imageBytes = gfx::checkedImageBytes(width, height, format);
    if (!imageBytes) return failure(CodecError::Code::tooLarge, "PNG: too large");
    const size_t channels = size_t(png->channels);
    const size_t rowLength = size_t(width) * channels, stride = rowLength + 1;
    const size_t outRow = size_t(width) * gfx::bytesPerPixel(format);
    const auto filteredBytes = checkedMulU(stride, size_t(height));
    if (!filteredBytes) return failure(CodecError::Code::tooLarge, "PNG: too large");
    // The filtered rows are inflated into the end of the picture's own memory
    // and unfiltered forwards: a finished row never reaches the filtered rows
    // still to come (RGB grows to RGBA, but starts far enough back).
    const size_t storageBytes = std::max(*imageBytes, *filteredBytes);
    auto storage = gfx::PixelStorage::allocateForWriting(storageBytes);
    if (!storage) return failure(CodecError::Code::tooLarge, "PNG: out of memory");
    uint8_t* base = (*storage)->data();
    uint8_t* filtered = base + (storageBytes - *filteredBytes);
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return failure(CodecError::Code::tooLarge, "PNG: out of memory");
    std::optional<GatheredImageData> imageData;
    try {
        imageData.emplace(file, png->data);
    } catch (const std::bad_alloc&) {
        return failure(CodecError::Code::tooLarge, "PNG: out of memory");
    }
    // Exactly the filtered rows, the stream's Adler-32 checked: anything else
    // is damage (or a file libpng would take and we do not: let it judge).
    const std::span<const uint8_t> stream = imageData->stream();
    if (libdeflate_zlib_decompress(inflater.get(), stream.data(), stream.size(), filtered, *filteredBytes, nullptr) !=
        LIBDEFLATE_SUCCESS) {
        imageData->restore();
        return readWithLibpng(file, gray, limits);
    }
    // Each row is unfiltered from where it was inflated straight into its
    // place, the row above it read from the picture; alpha is premultiplied
    // one row behind, once the row below no longer needs the straight colour.
    const auto unfilter = channels == 4 ? unfilterRow<4, 4> : channels == 3 ? unfilterRow<3, 4> : unfilterRow<1, 1>;
    const std::vector<uint8_t> zeros(outRow, 0);
    const uint8_t* above = zeros.data();
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* in = filtered + size_t(y) * stride;
        uint8_t* out = base + size_t(y) * outRow;
        if (!unfilter(in[0], in + 1, above, out, size_t(width)))
            return failure(CodecError::Code::unreadable, "PNG: bad adaptive filter value");
        if (channels == 4 && y > 0) premultiplyRow(out - outRow, int(width));
        above = out;
    }
    if (channels == 4) premultiplyRow(base + size_t(height - 1) * outRow, int(width));
    auto image = gfx::Image::make(int(width), int(height), format, std::move(*storage), outRow);
    if (!image) return failure(CodecError::Code::tooLarge, image.error().message);
    return std::move(*image);
}

} // namespace lv::codec
