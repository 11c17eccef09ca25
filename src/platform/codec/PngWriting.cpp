// PNG writing for every picture the program saves. Rows are filtered (Up)
// while un-premultiplying, in segments of about a quarter of a megabyte, and
// each segment is compressed on its own by the run-and-literal deflate writer
// (DeflateWriter.h), on all cores; segments go out in order, so a picture
// takes a few segments' worth of memory however large it is. The file is an
// ordinary PNG: one zlib stream cut into IDAT chunks of about a megabyte.

#include "platform/codec/detail/CodecInternal.h"
#include "platform/codec/detail/DeflateWriter.h"

#include "platform/base/Parallel.h"
#include "platform/gfx/InstructionSet.h"
#include "platform/gfx/PixelMath.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#define LV_PNG_AVX2 1
#include <immintrin.h>
#else
#define LV_PNG_AVX2 0
#endif

namespace lv::codec::detail {

namespace {

constexpr uint8_t filterNone = 0;
constexpr uint8_t filterUp = 2;
// Filtered bytes a segment aims at: enough that a block's codes cost nothing
// beside its data, few enough that the segments of one picture keep all
// cores busy and stay in cache between filtering and compressing.
constexpr size_t segmentBytes = size_t(256) << 10;
// IDAT data is cut into chunks of about this size, as most writers do.
constexpr size_t idatChunkBytes = size_t(1) << 20;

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
// (3 drops alpha, which is then 255 everywhere). Opaque and clear pixels, the
// most common by far, need no table.
void straightRowPortable(const uint8_t* src, uint8_t* dst, int width, int channels)
{
    const uint8_t* table = gfx::unpremultiplyTable.data();
    if (channels == 3) {
        for (int x = 0; x < width; ++x, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
        return;
    }
    for (int x = 0; x < width; ++x, src += 4, dst += 4) {
        const uint8_t a = src[3];
        if (a == 255) {
            std::memcpy(dst, src, 4);
        } else if (a == 0) {
            std::memset(dst, 0, 4);
        } else {
            const uint8_t* lookup = table + 256 * a;
            dst[0] = lookup[std::min(src[0], a)];
            dst[1] = lookup[std::min(src[1], a)];
            dst[2] = lookup[std::min(src[2], a)];
            dst[3] = a;
        }
    }
}

#if LV_PNG_AVX2
// The same bytes eight pixels at a time. The table's ⌊(255·c + ⌊a/2⌋) / a⌋
// (c ≤ a) is taken as ⌊(255·c + ⌊a/2⌋ + ½) · (1/a)⌋ in single precision: the
// exact quotient keeps at least ½/a from the integers on either side of it, far
// more than the two roundings can move it, so the floor is the same (every
// pair of bytes is checked by PngEncoding.StraightColourMatchesTheTable).
__attribute__((target("avx2"))) void straightRowAvx2(const uint8_t* src, uint8_t* dst, int width, int channels)
{
    int x = 0;
    if (channels == 3) {
        // Per 128-bit lane: the colour bytes of four pixels to the lane's
        // first twelve, then the two lanes' twelve side by side.
        const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                              0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
        for (; x + 8 <= width; x += 8, src += 32, dst += 24) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
            const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), join);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(packed));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(packed, 1));
        }
    } else {
        const __m256i bytes = _mm256_set1_epi32(0xFF);
        const __m256i opaque = _mm256_set1_epi32(255);
        const __m256i zero = _mm256_setzero_si256();
        const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
        for (; x + 8 <= width; x += 8, src += 32, dst += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
            const __m256i a = _mm256_srli_epi32(v, 24);
            const int opaqueMask = _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, opaque));
            if (opaqueMask == -1) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
                continue;
            }
            const __m256i clear = _mm256_cmpeq_epi32(a, zero);
            if (_mm256_movemask_epi8(clear) == -1) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), zero);
                continue;
            }
            const __m256 reciprocal = _mm256_div_ps(one, _mm256_cvtepi32_ps(a));
            const __m256 bias = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(a, 1)), half);
            __m256i out = _mm256_slli_epi32(a, 24);
            for (int k = 0; k < 3; ++k) {
                const __m256i c = _mm256_min_epu32(_mm256_and_si256(_mm256_srli_epi32(v, 8 * k), bytes), a);
                const __m256 scaled = _mm256_cvtepi32_ps(_mm256_mullo_epi32(c, opaque));
                const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(scaled, bias), reciprocal));
                out = _mm256_or_si256(out, _mm256_slli_epi32(q, 8 * k));
            }
            // Clear pixels are all zero (1/0 made no number there); opaque
            // ones come out as they went in.
            out = _mm256_andnot_si256(clear, out);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
        }
    }
    if (x < width) straightRowPortable(src, dst, width - x, channels);
}
#endif

void straightRow(const uint8_t* src, uint8_t* dst, int width, int channels)
{
#if LV_PNG_AVX2
    static const bool avx2 = gfx::kernelInstructionSet() != gfx::InstructionSet::baseline;
    if (avx2) return straightRowAvx2(src, dst, width, channels);
#endif
    straightRowPortable(src, dst, width, channels);
}

LV_CODEC_VECTOR_CLONES void upFilterRow(uint8_t* out, const uint8_t* row, const uint8_t* above, size_t length)
{
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
}

// The Adler-32 of two pieces of data joined, from the checksum of each
// (`second` that of `secondLength` bytes, started from 1): the sums of the
// second piece move on by the first piece's sum once for every byte.
uint32_t joinAdler32(uint32_t first, uint32_t second, size_t secondLength)
{
    constexpr uint32_t base = 65521;
    const uint32_t length = static_cast<uint32_t>(secondLength % base);
    const uint32_t a1 = first & 0xFFFF, b1 = first >> 16, a2 = second & 0xFFFF, b2 = second >> 16;
    const uint32_t a = (a1 + a2 + base - 1) % base;
    const uint32_t b = static_cast<uint32_t>((uint64_t(length) * a1 + b1 + b2 + base - length) % base);
    return a | (b << 16);
}

// One segment's memory, kept from segment to segment of its slot.
struct Segment {
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> compressed;
    std::vector<uint8_t> above, current;
    uint32_t adler = 1; // of `filtered`
    bool done = false;  // made and not sent yet (under the pipeline's lock)
};

// Segments made by every thread that joins, each taking the next one not
// taken, and sent in order by whichever thread finishes the one due, so that
// no thread waits for the slowest of a batch and the sending overlaps the
// making. A segment is made into the slot of its number modulo the slots,
// once the segment that held it was sent: a few segments per thread at most
// are held at once, however large the picture.
class SegmentPipeline {
public:
    enum class Failure { none, memory, sink, thrown };
    using Make = std::function<void(int64_t, Segment&)>;
    using Send = std::function<bool(const Segment&)>;

    SegmentPipeline(int64_t count, int64_t slots, Make make, Send send)
        : count_(count), slots_(static_cast<size_t>(slots)), make_(std::move(make)), send_(std::move(send))
    {
    }

    // Makes segments until none is left to take; sends those that are due.
    void work()
    {
        const int64_t slots = static_cast<int64_t>(slots_.size());
        for (;;) {
            const int64_t index = next_.fetch_add(1, std::memory_order_relaxed);
            if (index >= count_) return;
            Segment& segment = slots_[static_cast<size_t>(index % slots)];
            {
                std::unique_lock lock(mutex_);
                // The earliest segment not sent never waits here (the one
                // before it in its slot was sent), so the wait ends.
                slotFreed_.wait(lock, [&] { return sent_ > index - slots || failure_ != Failure::none; });
                if (failure_ != Failure::none) return;
            }
            if (!guarded([&] { make_(index, segment); })) return;
            {
                std::lock_guard lock(mutex_);
                segment.done = true;
                if (sending_) continue; // the sending thread takes it up
                sending_ = true;
            }
            sendDue();
        }
    }

    Failure failure() const { return failure_; }
    // What a body threw other than running out of memory (Failure::thrown).
    std::exception_ptr thrown() const { return thrown_; }

private:
    // Sends segments in order while the next is made; then leaves the
    // sending to the thread that finishes it.
    void sendDue()
    {
        const int64_t slots = static_cast<int64_t>(slots_.size());
        for (;;) {
            Segment* segment = nullptr;
            {
                std::lock_guard lock(mutex_);
                if (failure_ != Failure::none || sent_ >= count_ || !slots_[static_cast<size_t>(sent_ % slots)].done) {
                    sending_ = false;
                    return;
                }
                segment = &slots_[static_cast<size_t>(sent_ % slots)];
            }
            bool written = false;
            if (!guarded([&] { written = send_(*segment); })) return;
            if (!written) return fail(Failure::sink, nullptr);
            {
                std::lock_guard lock(mutex_);
                segment->done = false;
                ++sent_;
            }
            slotFreed_.notify_all();
        }
    }

    // Runs a body; false, with the pipeline stopped, when it threw.
    template <class Body>
    bool guarded(Body&& body)
    {
        try {
            body();
            return true;
        } catch (const std::bad_alloc&) {
            fail(Failure::memory, nullptr);
        } catch (...) {
            fail(Failure::thrown, std::current_exception());
        }
        return false;
    }

    void fail(Failure failure, std::exception_ptr thrown)
    {
        {
            std::lock_guard lock(mutex_);
            if (failure_ == Failure::none) {
                failure_ = failure;
                thrown_ = std::move(thrown);
            }
        }
        slotFreed_.notify_all();
    }

    const int64_t count_;
    std::vector<Segment> slots_;
    const Make make_;
    const Send send_;
    std::atomic<int64_t> next_{0};
    std::mutex mutex_;
    std::condition_variable slotFreed_;
    int64_t sent_ = 0;     // under mutex_
    bool sending_ = false; // a thread is sending (under mutex_)
    Failure failure_ = Failure::none;
    std::exception_ptr thrown_;
};

} // namespace

Expected<void, CodecError> encodePngSegmented(const gfx::PixelView& pixels, std::optional<double> dotsPerInch,
                                              const ByteSink& sink)
{
    const bool gray = pixels.format == gfx::PixelFormat::gray8;
    const bool opaque = gray || allOpaque(pixels);
    const int channels = gray ? 1 : opaque ? 3 : 4;
    const size_t rowLength = static_cast<size_t>(pixels.width) * channels;
    const size_t stride = rowLength + 1;
    const int64_t height = static_cast<int64_t>(pixels.height);
    const int64_t segmentRows = std::max<int64_t>(1, int64_t(segmentBytes / stride));
    const int64_t segmentCount = (height + segmentRows - 1) / segmentRows;
    const auto written = [](bool ok) -> Expected<void, CodecError> {
        if (!ok) return fail(CodecError::Code::encode, "PNG: the bytes could not be written");
        return {};
    };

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
    LV_TRY(written(sink(head)));

    // The zlib stream: its header (deflate, 32 KB window, fastest), the
    // segments' blocks, the final block and the Adler-32 of the filtered rows.
    std::vector<uint8_t> pending = {0x78, 0x01};
    uint32_t adler = 1;
    const auto sendIdat = [&](bool all) -> bool {
        size_t at = 0;
        while (pending.size() - at >= idatChunkBytes || (all && at < pending.size())) {
            const size_t length = std::min(idatChunkBytes, pending.size() - at);
            const uint8_t before[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                                       'I', 'D', 'A', 'T'};
            const uint32_t crc = libdeflate_crc32(libdeflate_crc32(0, before + 4, 4), pending.data() + at, length);
            const uint8_t after[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
            if (!sink(before) || !sink({pending.data() + at, length}) || !sink(after)) return false;
            at += length;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    };

    const auto makeSegment = [&](int64_t index, Segment& s) {
        const int64_t y0 = index * segmentRows, y1 = std::min(height, y0 + segmentRows);
        s.filtered.resize(static_cast<size_t>(y1 - y0) * stride);
        s.above.resize(rowLength);
        s.current.resize(rowLength);
        const auto straight = [&](int64_t y, uint8_t* into) {
            if (gray) std::memcpy(into, pixels.row(static_cast<int>(y)), rowLength);
            else straightRow(pixels.row(static_cast<int>(y)), into, static_cast<int>(pixels.width), channels);
        };
        // The Up filter subtracts the row above, the segment's first row included.
        if (y0 > 0) straight(y0 - 1, s.above.data());
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* out = s.filtered.data() + static_cast<size_t>(y - y0) * stride;
            straight(y, s.current.data());
            if (y == 0) {
                out[0] = filterNone;
                std::memcpy(out + 1, s.current.data(), rowLength);
            } else {
                out[0] = filterUp;
                upFilterRow(out + 1, s.current.data(), s.above.data(), rowLength);
            }
            std::swap(s.above, s.current);
        }
        s.compressed.clear();
        deflateSegment(s.filtered, channels, s.compressed);
        s.adler = libdeflate_adler32(1, s.filtered.data(), s.filtered.size());
    };
    const auto sendSegment = [&](const Segment& s) {
        adler = joinAdler32(adler, s.adler, s.filtered.size());
        pending.insert(pending.end(), s.compressed.begin(), s.compressed.end());
        return sendIdat(false);
    };
    // A few segments in hand per thread keep every thread busy while the
    // segment due is still being made.
    const int threads = std::max(1, parallelConcurrency());
    SegmentPipeline::Failure failure = SegmentPipeline::Failure::memory;
    try {
        SegmentPipeline pipeline(segmentCount, std::min<int64_t>(segmentCount, 4 * int64_t(threads)), makeSegment,
                                 sendSegment);
        parallelFor(0, std::min<int64_t>(segmentCount, threads), 1, [&](int64_t begin, int64_t end) {
            for (int64_t k = begin; k < end; ++k) pipeline.work();
        });
        if (pipeline.thrown()) std::rethrow_exception(pipeline.thrown());
        failure = pipeline.failure();
    } catch (const std::bad_alloc&) {
    }
    if (failure == SegmentPipeline::Failure::memory) return fail(CodecError::Code::encode, "PNG: out of memory");
    LV_TRY(written(failure == SegmentPipeline::Failure::none));
    pending.insert(pending.end(), finalDeflateBlock, finalDeflateBlock + sizeof finalDeflateBlock);
    put32(pending, adler);
    LV_TRY(written(sendIdat(true)));
    std::vector<uint8_t> tail;
    putChunk(tail, "IEND", nullptr, 0);
    return written(sink(tail));
}

} // namespace lv::codec::detail
