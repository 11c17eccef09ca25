/*
 * Bounds the size of a decoded picture, provides its memory and turns it upright. checkHeaderSize
 * judges the header's sides before memory is asked for, and allocatePixels then supplies the RGBA
 * bitmap that a decoder fills. exifOrientation reads a value from 1 to 8 out of an EXIF block and
 * falls back to 1, which applyOrientation takes as nothing to do. Values 2 to 4 rework the given
 * bitmap in place, while 5 to 8 need a second bitmap with the sides exchanged.
 */
#include "detail/CodecInternal.h"
#include "platform/base/CheckedMath.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <cstring>

namespace lv::codec::detail {

Expected<void, CodecError> checkHeaderSize(int64_t width, int64_t height, const DecodeLimits& limits)
{
    if (width <= 0 || height <= 0) return unreadable("the picture has no pixels");
    if (width > limits.maxSide || height > limits.maxSide)
        return fail(CodecError::Code::tooLarge, "a side is over the limit");
    // Both sides are within maxSide here, so the product cannot overflow.
    const auto pixels = checkedMul(width, height);
    // A maxPixels of 0 is a budget of nothing here, not "no limit": at least one pixel is certain
    // by now, so the picture is refused.
    if (!pixels || *pixels > limits.maxPixels) return fail(CodecError::Code::tooLarge, "over the pixel budget");
    return {};
}

// The memory comes back unwritten, so the caller has to fill in every pixel before the bitmap is
// read.
Expected<gfx::Bitmap, CodecError> allocatePixels(int64_t width, int64_t height)
{
    auto bitmap = gfx::Bitmap::makeUninitialized(width, height, gfx::PixelFormat::rgba8Premultiplied);
    if (!bitmap) {
        // A size that cannot be held is too large; memory that cannot be had
        // makes the file unreadable here.
        if (bitmap.error().code == gfx::ImageError::Code::outOfMemory) return unreadable(bitmap.error().message);
        return fail(CodecError::Code::tooLarge, bitmap.error().message);
    }
    return std::move(*bitmap);
}

namespace {

struct TiffReader {
    std::span<const uint8_t> bytes;
    bool bigEndian = false;
    bool read16(size_t at, uint32_t& v) const
    {
        // The first test keeps the subtraction from wrapping when `at` lies past the end. With 10
        // bytes, at = 8 passes and at = 9 fails.
        if (at > bytes.size() || bytes.size() - at < 2) return false;
        v = bigEndian ? (bytes[at] << 8 | bytes[at + 1]) : (bytes[at + 1] << 8 | bytes[at]);
        return true;
    }
    bool read32(size_t at, uint32_t& v) const
    {
        uint32_t hi, lo;
        // The half stored first is the high one in big-endian order and the low one otherwise. The
        // second read is tried only after the first has succeeded.
        if (!read16(at, bigEndian ? hi : lo) || !read16(at + 2, bigEndian ? lo : hi)) return false;
        v = hi << 16 | lo;
        return true;
    }
};

} // namespace

// The block has to begin at its byte-order mark, because the offsets in it count from there.
// Damage, a missing entry and a value outside 1 to 8 all give 1, so callers need no error path.
int exifOrientation(std::span<const uint8_t> block) noexcept
{
    if (block.size() < 8) return 1;
    TiffReader r{block};
    if (block[0] == 'M' && block[1] == 'M') r.bigEndian = true;
    else if (!(block[0] == 'I' && block[1] == 'I')) return 1;
    uint32_t magic, ifd, count;
    if (!r.read16(2, magic) || magic != 42 || !r.read32(4, ifd) || !r.read16(ifd, count)) return 1;
    // Entries past the end of the block are simply not there.
    for (uint32_t i = 0; i < count; ++i) {
        // Entries are 12 bytes long and follow a 2-byte count: with ifd = 8 the first starts at 10
        // and the second at 22.
        const size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
        uint32_t tag, type, n, value;
        if (!r.read16(entry, tag) || !r.read16(entry + 2, type) || !r.read32(entry + 4, n)) return 1;
        if (tag != 0x0112) continue;
        // A single SHORT (type 3) fills the first two bytes of the entry's value field in either
        // byte order, so it is read right there and no offset is followed.
        if (type != 3 || n != 1 || !r.read16(entry + 8, value)) return 1;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

Expected<gfx::Bitmap, CodecError> applyOrientation(gfx::Bitmap&& pixels, int orientation)
{
    if (orientation <= 1 || orientation > 8) return std::move(pixels);
    const int w = pixels.width(), h = pixels.height();
    const auto* src = reinterpret_cast<const uint32_t*>(pixels.data());
    const size_t srcStride = pixels.rowBytes() / 4;

    if (orientation <= 4) {
        // Flips keep the size and can run in place, row pairs at a time.
        uint32_t* p = reinterpret_cast<uint32_t*>(pixels.data());
        const bool mirrorX = orientation == 2 || orientation == 3;
        const bool mirrorY = orientation == 3 || orientation == 4;
        // One step handles a row and its mirror row, so an odd height needs one more step for the
        // middle: h = 5 gives 3 steps, the pairs 0-4 and 1-3, then row 2 alone. No two steps touch
        // the same row.
        const int rows = mirrorY ? (h + 1) / 2 : h;
        gfx::forEachRowRegion(static_cast<uint64_t>(mirrorY ? 2 * w : w), static_cast<uint64_t>(rows), gfx::RowWork::light, [&](const gfx::RowRegion& region) {
            const auto begin = static_cast<int64_t>(region.first), end = static_cast<int64_t>(region.end);
            for (int64_t y = begin; y < end; ++y) {
                uint32_t* a = p + y * srcStride;
                uint32_t* b = p + (mirrorY ? h - 1 - y : y) * srcStride;
                if (!mirrorY) {
                    std::reverse(a, a + w);
                } else if (a == b) {
                    // The middle row is its own partner. The swap loop below would exchange each
                    // of its pixels twice and leave it as it was, so it is reversed here instead.
                    if (mirrorX) std::reverse(a, a + w);
                } else if (mirrorX) {
                    for (int x = 0; x < w; ++x) std::swap(a[x], b[w - 1 - x]);
                } else {
                    std::swap_ranges(a, a + w, b);
                }
            }
        });
        return std::move(pixels);
    }

    // 5...8 exchange the sides: dst(x, y) = src(sx, sy).
    auto out = allocatePixels(h, w);
    if (!out) return unexpected(out.error());
    uint32_t* dst = reinterpret_cast<uint32_t*>(out->data());
    const int ow = h, oh = w;
    const size_t dstStride = out->rowBytes() / 4;
    constexpr int block = 64;
    // The work is dealt out in bands of 64 output rows, which never share an output row: oh = 130
    // gives (130 + 63) / 64 = 3 bands, the last with 2 rows. Walking 64 x 64 tiles keeps the reads
    // within 64 source rows at a time; a whole output row would step through all h of them.
    gfx::forEachRowRegion(static_cast<uint64_t>(ow) * block, static_cast<uint64_t>((oh + block - 1) / block), gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        const auto begin = static_cast<int64_t>(region.first), end = static_cast<int64_t>(region.end);
        for (int64_t by = begin; by < end; ++by) {
            const int y0 = static_cast<int>(by) * block, y1 = std::min(oh, y0 + block);
            for (int x0 = 0; x0 < ow; x0 += block) {
                const int x1 = std::min(ow, x0 + block);
                for (int y = y0; y < y1; ++y) {
                    uint32_t* d = dst + size_t(y) * dstStride;
                    for (int x = x0; x < x1; ++x) {
                        int sx, sy;
                        // For w = 3, h = 2 and orientation 6 the output is 2 wide and 3 high:
                        // dst(0, 0) takes src(0, 1) and dst(1, 0) takes src(0, 0), a quarter turn
                        // clockwise.
                        switch (orientation) {
                        case 5: sx = y; sy = x; break;
                        case 6: sx = y; sy = h - 1 - x; break;
                        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                        default: sx = w - 1 - y; sy = x; break; // 8
                        }
                        d[x] = src[size_t(sy) * srcStride + sx];
                    }
                }
            }
        }
    });
    return std::move(*out);
}

} // namespace lv::codec::detail
