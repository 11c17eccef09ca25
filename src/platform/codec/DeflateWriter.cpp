#include "platform/codec/detail/DeflateWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lv::codec::detail {

namespace {

constexpr int literalSymbols = 286; // 0-255 literals, 256 the end of a block, 257-285 lengths
constexpr int distanceSymbols = 30;
constexpr int lengthSymbols = 19;   // the code of the code lengths
constexpr int endOfBlock = 256;
constexpr size_t minRun = 8;
constexpr size_t maxMatch = 258;
constexpr size_t maxStoredBlock = 65535;

struct LengthCode {
    uint16_t symbol = 0;
    uint8_t extraBits = 0;
    uint16_t extraValue = 0;
};

// The symbol, extra bits and their value of every match length 3 to 258.
struct LengthTable {
    LengthCode of[maxMatch + 1];
    constexpr LengthTable() : of{}
    {
        constexpr uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        constexpr uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        // Code 284 would reach 258 with its last extra value, which decoders
        // refuse; 285 comes after it and takes 258.
        for (int code = 0; code < 29; ++code) {
            const int last = std::min<int>(maxMatch, base[code] + (1 << extra[code]) - 1);
            for (int length = base[code]; length <= last; ++length)
                of[length] = {uint16_t(257 + code), extra[code], uint16_t(length - base[code])};
        }
    }
};
constexpr LengthTable lengthTable;

// The order in which the lengths of the code-length code are sent.
constexpr uint8_t lengthCodeOrder[lengthSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The index (in memory order) of the last byte that differs in x, x ≠ 0.
int lastDifferingByte(uint64_t x)
{
    if constexpr (std::endian::native == std::endian::little) return (63 - std::countl_zero(x)) >> 3;
    else return 7 - (std::countr_zero(x) >> 3);
}

#if defined(__SSE2__)
// Bit t set where a[t] == b[t], for t in 0..63.
uint64_t equalBytes64(const uint8_t* a, const uint8_t* b)
{
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * k);
    }
    return mask;
}

// Bit t set where bits t to t + 7 of m are all set.
uint64_t runsOfEight(uint64_t m)
{
    m &= m >> 1;
    m &= m >> 2;
    return m & (m >> 4);
}
#endif

// The first position at or after i where at least `minRun` bytes repeat the
// byte before them (distance 1, preferred) or the bytes one pixel back, with
// its distance; distance 0 when there is none.
std::pair<size_t, size_t> nextRun(const uint8_t* p, size_t n, size_t i, size_t pixelBytes)
{
#if defined(__SSE2__)
    // Sixty-four bytes at a time decide the 57 positions whose runs they hold.
    constexpr uint64_t decided = (uint64_t(1) << 57) - 1;
    while (i + 64 <= n) {
        const uint64_t byByte = runsOfEight(equalBytes64(p + i, p + i - 1));
        const uint64_t byPixel = pixelBytes == 1 ? byByte : runsOfEight(equalBytes64(p + i, p + i - pixelBytes));
        const uint64_t starts = (byByte | byPixel) & decided;
        if (starts == 0) {
            i += 57;
            continue;
        }
        const int t = std::countr_zero(starts);
        return {i + size_t(t), (byByte >> t) & 1 ? 1 : pixelBytes};
    }
#endif
    while (i + minRun <= n) {
        const uint64_t w = load64(p + i);
        const uint64_t byByte = w ^ load64(p + i - 1);
        const uint64_t byPixel = pixelBytes == 1 ? byByte : w ^ load64(p + i - pixelBytes);
        if (byByte == 0) return {i, 1};
        if (byPixel == 0) return {i, pixelBytes};
        // A byte that differs from the one a match would repeat ends every
        // match that could start at or before it within these eight.
        i += size_t(std::min(lastDifferingByte(byByte), lastDifferingByte(byPixel))) + 1;
    }
    return {n, 0};
}

// Walks the data as literals and matches: a match where at least `minRun`
// bytes repeat the byte before them or the bytes one pixel back. Both passes
// over a segment walk it alike, so the counts fit what is written.
template <class Literals, class Match>
void walk(const uint8_t* p, size_t n, size_t pixelBytes, Literals&& literals, Match&& match)
{
    size_t pending = 0; // the first byte not handed on yet
    // The first bytes have nothing far enough before them to repeat.
    for (size_t i = 4;;) {
        const auto [at, distance] = nextRun(p, n, i, pixelBytes);
        if (distance == 0) break;
        const size_t most = std::min(maxMatch, n - at);
        size_t length = minRun;
        while (length + 8 <= most && load64(p + at + length) == load64(p + at + length - distance)) length += 8;
        while (length < most && p[at + length] == p[at + length - distance]) ++length;
        if (at > pending) literals(p + pending, at - pending);
        match(length, distance);
        i = at + length;
        pending = i;
    }
    if (n > pending) literals(p + pending, n - pending);
}

// Huffman code lengths of at most `limit` bits for `counts`; unused symbols
// get 0. At least two symbols get a code: every decoder takes that, and a
// code of one symbol would spend a bit on it anyway. Where the best code is
// too long, the counts are halved until it is not.
void codeLengths(const uint32_t* counts, int n, int limit, uint8_t* lengths)
{
    uint32_t f[literalSymbols];
    int used = 0;
    for (int s = 0; s < n; ++s) {
        f[s] = counts[s];
        used += f[s] != 0;
    }
    for (int s = 0; s < n && used < 2; ++s)
        if (f[s] == 0) f[s] = 1, ++used;
    int order[literalSymbols];
    uint64_t weight[2 * literalSymbols];
    int parent[2 * literalSymbols], depth[2 * literalSymbols];
    while (true) {
        int m = 0;
        for (int s = 0; s < n; ++s)
            if (f[s]) order[m++] = s;
        std::sort(order, order + m, [&](int a, int b) { return f[a] != f[b] ? f[a] < f[b] : a < b; });
        for (int i = 0; i < m; ++i) weight[i] = f[order[i]];
        // Two queues: the leaves in order of weight, and the joined nodes,
        // which are made in order of weight too.
        int leaf = 0, node = m, next = m;
        for (int k = 0; k < m - 1; ++k) {
            int pick[2];
            for (int& p : pick) p = leaf < m && (node >= next || weight[leaf] <= weight[node]) ? leaf++ : node++;
            weight[next] = weight[pick[0]] + weight[pick[1]];
            parent[pick[0]] = parent[pick[1]] = next++;
        }
        depth[next - 1] = 0;
        for (int i = next - 2; i >= 0; --i) depth[i] = depth[parent[i]] + 1;
        int longest = 0;
        for (int i = 0; i < m; ++i) longest = std::max(longest, depth[i]);
        if (longest <= limit) {
            std::fill(lengths, lengths + n, uint8_t(0));
            for (int i = 0; i < m; ++i) lengths[order[i]] = uint8_t(depth[i]);
            return;
        }
        for (int s = 0; s < n; ++s)
            if (f[s]) f[s] = (f[s] >> 1) | 1;
    }
}

// Canonical codes for the lengths, bit-reversed: deflate sends a Huffman code
// from its first bit on, and bits go out from the lowest.
void canonicalCodes(const uint8_t* lengths, int n, uint16_t* codes)
{
    int count[16] = {};
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    int next[16] = {};
    int code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int s = 0; s < n; ++s) {
        const int length = lengths[s];
        if (length == 0) continue;
        const int c = next[length]++;
        int reversed = 0;
        for (int b = 0; b < length; ++b) reversed |= ((c >> b) & 1) << (length - 1 - b);
        codes[s] = uint16_t(reversed);
    }
}

class BitWriter {
public:
    explicit BitWriter(uint8_t* at) : at_(at) {}
    // Adds bits without writing: what is held and added stays within 64 bits
    // (after a flush at most 7 are held, so 57 may follow).
    void add(uint64_t bits, int count)
    {
        held_ |= bits << count_;
        count_ += count;
    }
    // Writes every whole byte held. It stores eight bytes at once, so the
    // buffer needs eight bytes of room past the last byte written.
    void flush()
    {
        uint64_t v = held_;
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        std::memcpy(at_, &v, 8);
        const int bytes = count_ >> 3;
        at_ += bytes;
        held_ = bytes == 8 ? 0 : held_ >> (8 * bytes);
        count_ &= 7;
    }
    // At most 57 bits at a time.
    void put(uint64_t bits, int count)
    {
        add(bits, count);
        flush();
    }
    // Zero bits up to the next byte boundary, and everything held written.
    void align()
    {
        flush();
        if (count_ > 0) *at_++ = uint8_t(held_);
        held_ = 0;
        count_ = 0;
    }
    uint8_t* at() const { return at_; }

private:
    uint8_t* at_;
    uint64_t held_ = 0;
    int count_ = 0;
};

struct LengthRun {
    uint8_t symbol; // 0-15 a length, 16 repeat the last 3-6 times, 17 and 18 runs of zeros
    uint8_t extra;
};
constexpr int extraBitsOf(int lengthSymbol) { return lengthSymbol == 16 ? 2 : lengthSymbol == 17 ? 3 : lengthSymbol == 18 ? 7 : 0; }

int runLengths(const uint8_t* lengths, int n, LengthRun* out)
{
    int k = 0;
    for (int i = 0; i < n;) {
        const uint8_t length = lengths[i];
        int run = 1;
        while (i + run < n && lengths[i + run] == length) ++run;
        int left = run;
        if (length == 0) {
            while (left >= 11) {
                const int r = std::min(left, 138);
                out[k++] = {18, uint8_t(r - 11)};
                left -= r;
            }
            if (left >= 3) {
                out[k++] = {17, uint8_t(left - 3)};
                left = 0;
            }
        } else {
            out[k++] = {length, 0};
            --left;
            while (left >= 3) {
                const int r = std::min(left, 6);
                out[k++] = {16, uint8_t(r - 3)};
                left -= r;
            }
        }
        while (left-- > 0) out[k++] = {length, 0};
        i += run;
    }
    return k;
}

void appendStored(const uint8_t* data, size_t n, std::vector<uint8_t>& out)
{
    for (size_t at = 0; at < n; at += maxStoredBlock) {
        const size_t length = std::min(maxStoredBlock, n - at);
        const uint8_t head[5] = {0x00, uint8_t(length), uint8_t(length >> 8), uint8_t(~length), uint8_t(~length >> 8)};
        out.insert(out.end(), head, head + 5);
        out.insert(out.end(), data + at, data + at + length);
    }
}

} // namespace

void deflateSegment(std::span<const uint8_t> data, int pixelBytes, std::vector<uint8_t>& out)
{
    const uint8_t* p = data.data();
    const size_t n = data.size();
    if (n == 0) return;
    const size_t pixel = size_t(std::clamp(pixelBytes, 1, 4));

    // First pass: what the block will hold. Literals are counted in four
    // tables, so that a byte repeating the one before it does not wait on
    // that one's count.
    uint32_t literalCounts[literalSymbols] = {};
    uint32_t distanceCounts[distanceSymbols] = {};
    uint32_t byteCounts[4][256] = {};
    uint64_t extraBits = 0;
    walk(p, n, pixel,
         [&](const uint8_t* from, size_t count) {
             size_t i = 0;
             for (; i + 4 <= count; i += 4) {
                 ++byteCounts[0][from[i]];
                 ++byteCounts[1][from[i + 1]];
                 ++byteCounts[2][from[i + 2]];
                 ++byteCounts[3][from[i + 3]];
             }
             for (; i < count; ++i) ++byteCounts[0][from[i]];
         },
         [&](size_t length, size_t distance) {
             const LengthCode& code = lengthTable.of[length];
             ++literalCounts[code.symbol];
             extraBits += code.extraBits;
             ++distanceCounts[distance - 1];
         });
    for (int b = 0; b < 256; ++b) literalCounts[b] = byteCounts[0][b] + byteCounts[1][b] + byteCounts[2][b] + byteCounts[3][b];
    literalCounts[endOfBlock] = 1;

    uint8_t literalLengths[literalSymbols], distanceLengths[distanceSymbols];
    codeLengths(literalCounts, literalSymbols, 15, literalLengths);
    codeLengths(distanceCounts, distanceSymbols, 15, distanceLengths);
    int literalsSent = literalSymbols, distancesSent = distanceSymbols;
    while (literalsSent > 257 && literalLengths[literalsSent - 1] == 0) --literalsSent;
    while (distancesSent > 1 && distanceLengths[distancesSent - 1] == 0) --distancesSent;
    // The lengths sent: the literal and length codes', then the distance codes'.
    uint8_t lengths[literalSymbols + distanceSymbols];
    std::memcpy(lengths, literalLengths, size_t(literalsSent));
    std::memcpy(lengths + literalsSent, distanceLengths, size_t(distancesSent));
    LengthRun runs[literalSymbols + distanceSymbols];
    const int runCount = runLengths(lengths, literalsSent + distancesSent, runs);
    uint32_t runCounts[lengthSymbols] = {};
    for (int i = 0; i < runCount; ++i) ++runCounts[runs[i].symbol];
    uint8_t runLengthsOfCode[lengthSymbols];
    codeLengths(runCounts, lengthSymbols, 7, runLengthsOfCode);
    int lengthCodesSent = lengthSymbols;
    while (lengthCodesSent > 4 && runLengthsOfCode[lengthCodeOrder[lengthCodesSent - 1]] == 0) --lengthCodesSent;

    uint64_t bits = 3 + 5 + 5 + 4 + 3 * uint64_t(lengthCodesSent) + extraBits;
    for (int i = 0; i < runCount; ++i) bits += runLengthsOfCode[runs[i].symbol] + extraBitsOf(runs[i].symbol);
    for (int s = 0; s < literalSymbols; ++s) bits += uint64_t(literalCounts[s]) * literalLengths[s];
    for (int s = 0; s < distanceSymbols; ++s) bits += uint64_t(distanceCounts[s]) * distanceLengths[s];
    // Data that does not compress (noise) is stored as it is.
    const size_t storedBytes = n + 5 * ((n + maxStoredBlock - 1) / maxStoredBlock);
    const size_t codedBytes = size_t((bits + 7) / 8) + 5;
    if (codedBytes >= storedBytes) {
        appendStored(p, n, out);
        return;
    }

    uint16_t literalCodes[literalSymbols] = {}, distanceCodes[distanceSymbols] = {}, runCodes[lengthSymbols] = {};
    canonicalCodes(literalLengths, literalSymbols, literalCodes);
    canonicalCodes(distanceLengths, distanceSymbols, distanceCodes);
    canonicalCodes(runLengthsOfCode, lengthSymbols, runCodes);

    const size_t start = out.size();
    out.resize(start + codedBytes + 8); // room for the writer's four-byte steps
    BitWriter writer(out.data() + start);
    writer.put(0 | (2 << 1), 3); // not final; dynamic Huffman codes
    writer.put(uint32_t(literalsSent - 257), 5);
    writer.put(uint32_t(distancesSent - 1), 5);
    writer.put(uint32_t(lengthCodesSent - 4), 4);
    for (int i = 0; i < lengthCodesSent; ++i) writer.put(runLengthsOfCode[lengthCodeOrder[i]], 3);
    for (int i = 0; i < runCount; ++i) {
        writer.put(runCodes[runs[i].symbol], runLengthsOfCode[runs[i].symbol]);
        if (const int extra = extraBitsOf(runs[i].symbol)) writer.put(runs[i].extra, extra);
    }
    // Each literal's code and length in one word: the code in the low 16 bits.
    uint32_t literalWords[256];
    for (int b = 0; b < 256; ++b) literalWords[b] = uint32_t(literalCodes[b]) | (uint32_t(literalLengths[b]) << 16);
    walk(p, n, pixel,
         [&](const uint8_t* from, size_t count) {
             size_t i = 0;
             // Three codes of at most 15 bits fit beside what a flush leaves.
             for (; i + 3 <= count; i += 3) {
                 const uint32_t a = literalWords[from[i]], b = literalWords[from[i + 1]], c = literalWords[from[i + 2]];
                 writer.add(a & 0xFFFF, int(a >> 16));
                 writer.add(b & 0xFFFF, int(b >> 16));
                 writer.add(c & 0xFFFF, int(c >> 16));
                 writer.flush();
             }
             for (; i < count; ++i) writer.put(literalWords[from[i]] & 0xFFFF, int(literalWords[from[i]] >> 16));
         },
         [&](size_t length, size_t distance) {
             const LengthCode& code = lengthTable.of[length];
             writer.add(uint32_t(literalCodes[code.symbol]) | (uint32_t(code.extraValue) << literalLengths[code.symbol]),
                        literalLengths[code.symbol] + code.extraBits);
             writer.put(distanceCodes[distance - 1], distanceLengths[distance - 1]);
         });
    writer.put(literalCodes[endOfBlock], literalLengths[endOfBlock]);
    // An empty stored block: the segment ends on a byte boundary.
    writer.put(0, 3);
    writer.align();
    const uint8_t emptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
    std::memcpy(writer.at(), emptyStored, 4);
    out.resize(size_t(writer.at() + 4 - out.data()));
}

} // namespace lv::codec::detail
