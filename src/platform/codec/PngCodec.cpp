// PNG read through libpng (written by PngWriting.cpp). libpng reports fatal errors with longjmp; as for JPEG,
// every object with a destructor lives in a state struct owned by the caller.

#include "detail/CodecInternal.h"
#include "platform/base/CheckedMath.h"
#include "platform/gfx/PixelMath.h"

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <png.h>
#include <vector>

namespace lv::codec::detail {

namespace {

// Ancillary chunks are bounded: a profile or text chunk may not inflate past
// this, and a file may not carry more than so many unknown chunks.
constexpr png_alloc_size_t maxChunkBytes = 16u << 20;
constexpr png_uint_32 maxCachedChunks = 128;
// No single allocation of libpng's may be larger than this. Rows and
// decompressed chunks fit easily; what does not is a chunk whose header
// claims hundreds of megabytes, which libpng would allocate and clear before
// finding that the file holds no such data.
constexpr png_alloc_size_t maxPngAllocation = maxChunkBytes + (1u << 20);

png_voidp boundedAlloc(png_structp, png_alloc_size_t size)
{
    return size <= maxPngAllocation ? std::malloc(size) : nullptr;
}

void boundedFree(png_structp, png_voidp p) { std::free(p); }

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string message;
    std::span<const uint8_t> input;
    size_t position = 0;
    std::vector<uint8_t> icc;
    std::vector<uint8_t> rows;          // source rows when they need converting
    std::vector<png_bytep> rowPointers;
    PixelConverter converter;
    gfx::Bitmap pixels;
    bool convertAfter = false;
    int orientation = 1;
    int64_t width = 0, height = 0;
    std::optional<CodecError> refusal;
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    state->message.clear();
    try {
        state->message = message ? message : "";
    } catch (...) {
    }
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void readPngBytes(png_structp png, png_bytep out, size_t length)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (state->input.size() - state->position < length) png_error(png, "the file ended early");
    std::memcpy(out, state->input.data() + state->position, length);
    state->position += length;
}

// The decode proper. libpng may longjmp out of it at any of its calls, so no
// object with a destructor lives across one: each is a member of the state or
// ends with its statement.
[[gnu::noinline]] bool decodePngSteps(PngState& s, const DecodeOptions& options)
{
    png_set_read_fn(s.png, &s, readPngBytes);
    // Sizes are judged by our own limits below, so libpng may report any.
    png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(s.png, maxChunkBytes);
    png_set_chunk_cache_max(s.png, maxCachedChunks);
    png_read_info(s.png, s.info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    s.width = width;
    s.height = height;
    if (auto size = checkHeaderSize(width, height, options.limits); !size) {
        s.refusal = size.error();
        return false;
    }
#ifdef PNG_eXIf_SUPPORTED
    {
        png_bytep exif = nullptr;
        png_uint_32 exifLength = 0;
        if (png_get_eXIf_1(s.png, s.info, &exifLength, &exif) && exif) s.orientation = exifOrientation({exif, exifLength});
    }
#endif
    {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profileLength = 0;
        if (png_get_iCCP(s.png, s.info, &name, &compression, &profile, &profileLength) && profile)
            s.icc.assign(profile, profile + profileLength);
    }

    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(s.png, s.info, PNG_INFO_tRNS);
    const bool isGray = !(colorType & PNG_COLOR_MASK_COLOR);
    const int depth = bitDepth == 16 ? 16 : 8;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
    if (isGray && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s.png);
    if (depth == 16) png_set_swap(s.png);

    SourceLayout layout{isGray ? ColorModel::gray : ColorModel::rgb, hasAlpha ? AlphaKind::straight : AlphaKind::none,
                        depth, false, false};
    s.converter = PixelConverter::make(layout, s.icc);
    if (isGray && !s.converter.usesProfile()) {
        // Without a grey profile grey is just equal RGB, which libpng expands.
        png_set_gray_to_rgb(s.png);
        layout.model = ColorModel::rgb;
    }
    // 8-bit RGB(A) lands straight in the picture; anything else goes through
    // a source buffer and is converted row by row.
    const bool direct = depth == 8 && layout.model == ColorModel::rgb;
    if (direct && !hasAlpha) {
        png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
        layout.padded = true;
    }
    s.converter = PixelConverter::make(layout, s.icc);
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);

    {
        auto pixels = allocatePixels(width, height);
        if (!pixels) {
            s.refusal = pixels.error();
            return false;
        }
        s.pixels = std::move(*pixels);
    }
    const size_t sourceRowBytes = png_get_rowbytes(s.png, s.info);
    if (direct) {
        if (sourceRowBytes != s.pixels.rowBytes()) png_error(s.png, "unexpected row layout");
        s.rowPointers.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) s.rowPointers[y] = s.pixels.row(static_cast<int>(y));
        png_read_image(s.png, s.rowPointers.data());
        s.convertAfter = !s.converter.isIdentity();
        return true;
    }
    if (sourceRowBytes != static_cast<size_t>(width) * layout.bytesPerPixel()) png_error(s.png, "unexpected row layout");
    if (passes > 1) {
        // Interlaced rows only settle after the last pass: hold them all.
        const auto total = checkedMulU(sourceRowBytes, height);
        if (!total) png_error(s.png, "too large");
        s.rows.resize(*total);
        s.rowPointers.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) s.rowPointers[y] = s.rows.data() + sourceRowBytes * y;
        png_read_image(s.png, s.rowPointers.data());
        for (png_uint_32 y = 0; y < height; ++y)
            s.converter.convertRow(s.rowPointers[y], s.pixels.row(static_cast<int>(y)), s.pixels.width());
        return true;
    }
    s.rows.resize(sourceRowBytes);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(s.png, s.rows.data(), nullptr);
        s.converter.convertRow(s.rows.data(), s.pixels.row(static_cast<int>(y)), s.pixels.width());
    }
    return true;
}

// The landing place of libpng's longjmp, kept apart from the steps above.
bool runPngDecode(PngState& s, const DecodeOptions& options)
{
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s, onPngError, onPngWarning, &s, boundedAlloc, boundedFree);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return false;
    if (setjmp(png_jmpbuf(s.png))) return false;
    return decodePngSteps(s, options);
}

} // namespace

Expected<RawDecode, CodecError> decodePng(std::span<const uint8_t> bytes, const DecodeOptions& options)
{
    auto state = std::make_unique<PngState>();
    state->input = bytes;
    const bool ok = runPngDecode(*state, options);
    png_destroy_read_struct(state->png ? &state->png : nullptr, state->info ? &state->info : nullptr, nullptr);
    if (!ok) {
        if (state->refusal) return unexpected(*state->refusal);
        return unreadable("PNG: " + state->message);
    }
    if (state->convertAfter) state->converter.convertInPlace(state->pixels.mutableView());
    RawDecode result;
    result.pixels = std::move(state->pixels);
    result.orientation = state->orientation;
    result.fullWidth = state->width;
    result.fullHeight = state->height;
    return result;
}

} // namespace lv::codec::detail

namespace lv::codec {

Expected<void, CodecError> encodePng(const gfx::PixelView& pixels, const PngEncodeOptions& options,
                                     const ByteSink& sink)
{
    if (pixels.width < 1 || pixels.height < 1) return detail::fail(CodecError::Code::encode, "PNG takes pixels");
    if (!pixels.isAddressable() || (pixels.format != gfx::PixelFormat::gray8 && pixels.format != gfx::PixelFormat::rgba8Premultiplied))
        return detail::fail(CodecError::Code::encode, "PNG takes 8-bit gray or RGBA pixels");
    return detail::encodePngSegmented(pixels, options.dotsPerInch, sink);
}

Expected<std::vector<uint8_t>, CodecError> encodePng(const gfx::PixelView& pixels, const PngEncodeOptions& options)
{
    std::vector<uint8_t> data;
    const ByteSink append = [&data](std::span<const uint8_t> bytes) {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return true;
    };
    try {
        auto written = encodePng(pixels, options, append);
        if (!written) return unexpected(std::move(written).error());
    } catch (const std::bad_alloc&) {
        return detail::fail(CodecError::Code::encode, "out of memory");
    }
    return data;
}

} // namespace lv::codec
