// PNG writing in one pass over the picture: the rows are filtered (Up) into
// one buffer while un-premultiplying, and that buffer is compressed whole by
// libdeflate, which at its fastest level makes files no larger than zlib's
// level 3 in a fifth of the time. Every layer of a project is written this
// way, so saving is mostly this loop. Pictures whose filtered rows would take
// more memory than a bound are handed back to the streaming writer instead.

#include "platform/codec/detail/CodecInternal.h"

#include "platform/gfx/PixelMath.h"
#include "platform/base/Parallel.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

namespace lv::codec::detail {

namespace {

constexpr int compressionLevel = 1;
constexpr uint8_t filterUp = 2;
// IDAT data is cut into chunks of this size, as most writers do.
constexpr size_t idatChunkBytes = 1u << 20;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

void putChunk(std::vector<uint8_t>& out, const char (&kind)[5], const uint8_t* data, size_t size)
{
    put32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), kind, kind + 4);
    if (size) out.insert(out.end(), data, data + size);
    put32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

bool allOpaque(const gfx::PixelView& pixels)
{
    std::atomic<bool> opaque{true};
    parallelFor(0, pixels.height, 64, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end && opaque.load(std::memory_order_relaxed); ++y) {
            const uint8_t* row = pixels.row(static_cast<int>(y));
            uint8_t all = 255;
            for (uint64_t x = 0; x < pixels.width; ++x) all &= row[4 * x + 3];
            if (all != 255) opaque = false;
        }
    });
    return opaque;
}

// Straight colour of one premultiplied row, as `channels` bytes per pixel
// (3 drops alpha, which is then 255 everywhere).
LV_CODEC_VECTOR_CLONES void straightRow(const uint8_t* src, uint8_t* dst, int width, int channels)
{
    const uint8_t* table = gfx::unpremultiplyTable.data();
    for (int x = 0; x < width; ++x, src += 4, dst += channels) {
        const uint32_t a = src[3];
        const uint8_t* lookup = table + 256 * a;
        dst[0] = lookup[std::min(src[0], src[3])];
        dst[1] = lookup[std::min(src[1], src[3])];
        dst[2] = lookup[std::min(src[2], src[3])];
        if (channels == 4) dst[3] = src[3];
    }
}

LV_CODEC_VECTOR_CLONES void upFilterRow(uint8_t* out, const uint8_t* row, const uint8_t* above, size_t length)
{
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
}

} // namespace

std::optional<Expected<void, CodecError>> encodePngWhole(const gfx::PixelView& pixels, std::optional<double> dotsPerInch,
                                                         size_t memoryBound, const ByteSink& sink)
{
    const bool gray = pixels.format == gfx::PixelFormat::gray8;
    const bool opaque = gray || allOpaque(pixels);
    const int channels = gray ? 1 : opaque ? 3 : 4;
    const size_t rowLength = static_cast<size_t>(pixels.width) * channels;
    const size_t stride = rowLength + 1;
    const size_t filteredBytes = stride * static_cast<size_t>(pixels.height);
    if (filteredBytes > memoryBound) return std::nullopt;

    // Scratch memory through the pixel allocator, which asks for large
    // pages: first touches of fresh memory are a large part of the cost.
    auto filtered = gfx::PixelStorage::allocate(filteredBytes, false);
    if (!filtered) return std::nullopt;
    uint8_t* const rows = (*filtered)->data();
    // Rows are filtered in bands on all cores; a band starts from the
    // straight colour of the row above it, which the Up filter subtracts.
    parallelFor(0, pixels.height, 32, [&](int64_t begin, int64_t end) {
        std::unique_ptr<uint8_t[]> buffers(new uint8_t[2 * rowLength]);
        uint8_t* previous = buffers.get();
        uint8_t* current = buffers.get() + rowLength;
        const auto straight = [&](int64_t y, uint8_t* into) {
            if (gray) std::memcpy(into, pixels.row(static_cast<int>(y)), rowLength);
            else straightRow(pixels.row(static_cast<int>(y)), into, static_cast<int>(pixels.width), channels);
        };
        if (begin > 0) straight(begin - 1, previous);
        for (int64_t y = begin; y < end; ++y) {
            uint8_t* out = rows + static_cast<size_t>(y) * stride;
            straight(y, current);
            if (y == 0) {
                out[0] = 0;
                std::memcpy(out + 1, current, rowLength);
            } else {
                out[0] = filterUp;
                upFilterRow(out + 1, current, previous, rowLength);
            }
            std::swap(previous, current);
        }
    });

    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(compressionLevel));
    if (!compressor) return fail(CodecError::Code::encode, "PNG: no compressor");
    auto compressed = gfx::PixelStorage::allocate(libdeflate_zlib_compress_bound(compressor.get(), filteredBytes), false);
    if (!compressed) return std::nullopt;
    const size_t size = libdeflate_zlib_compress(compressor.get(), rows, filteredBytes, (*compressed)->data(),
                                                 (*compressed)->size());
    filtered->reset();
    if (size == 0) return fail(CodecError::Code::encode, "PNG: compression failed");

    std::vector<uint8_t> head;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    head.insert(head.end(), signature, signature + 8);
    const uint32_t w = static_cast<uint32_t>(pixels.width), h = static_cast<uint32_t>(pixels.height);
    const uint8_t header[13] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                                uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                                8, uint8_t(gray ? 0 : opaque ? 2 : 6), 0, 0, 0};
    putChunk(head, "IHDR", header, sizeof header);
    if (dotsPerInch && std::isfinite(*dotsPerInch) && *dotsPerInch > 0) {
        const uint32_t ppm = static_cast<uint32_t>(std::lround(std::min(*dotsPerInch / 0.0254, 2147483647.0)));
        const uint8_t phys[9] = {uint8_t(ppm >> 24), uint8_t(ppm >> 16), uint8_t(ppm >> 8), uint8_t(ppm),
                                 uint8_t(ppm >> 24), uint8_t(ppm >> 16), uint8_t(ppm >> 8), uint8_t(ppm), 1};
        putChunk(head, "pHYs", phys, sizeof phys);
    }
    if (!sink(head)) return fail(CodecError::Code::encode, "PNG: the bytes could not be written");
    // IDAT chunks of a megabyte, as most writers cut them, straight from the
    // compressed data: only each chunk's length, type and CRC are made here.
    const uint8_t* data = (*compressed)->data();
    for (size_t at = 0; at < size; at += idatChunkBytes) {
        const size_t length = std::min(idatChunkBytes, size - at);
        uint8_t before[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                             'I', 'D', 'A', 'T'};
        const uint32_t crc = libdeflate_crc32(libdeflate_crc32(0, before + 4, 4), data + at, length);
        const uint8_t after[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        if (!sink(before) || !sink({data + at, length}) || !sink(after))
            return fail(CodecError::Code::encode, "PNG: the bytes could not be written");
    }
    std::vector<uint8_t> tail;
    putChunk(tail, "IEND", nullptr, 0);
    if (!sink(tail)) return fail(CodecError::Code::encode, "PNG: the bytes could not be written");
    return Expected<void, CodecError>{};
}

} // namespace lv::codec::detail
