// libpng reports fatal errors with longjmp: the steps that call it are kept
// in functions of their own in which no object with a destructor lives, and
// everything they keep is a member of the reader's state.

#include "platform/codec/PngReader.h"

#include "platform/base/CheckedMath.h"
#include "platform/codec/detail/CodecInternal.h"
#include "platform/gfx/PixelMath.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
