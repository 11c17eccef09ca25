#pragma once
// A fast deflate (RFC 1951) writer for filtered picture rows. It looks for no
// general matches: only runs, a byte repeating the one before it or the bytes
// one pixel back, which is where filtered pictures repeat (flat fields,
// transparent areas, solid fills), and codes everything else as literals with
// Huffman codes made for the data at hand. Photographs compress about as well
// as with LZ77 matching at its fastest level, several times faster, and the
// data can be cut into segments coded apart, in parallel, and joined in order.

#ifndef LV_INSIDE_lv_codec
#error "a private header of lv_codec: include it from the library's own sources only"
#endif

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lv::codec::detail {

// Appends to `out` the deflate blocks of `data` (none for empty data): runs of
// at least eight bytes repeating from one byte or `pixelBytes` (1 to 4) back
// become matches, the rest literals. The blocks are not final and an empty
// stored block ends them on a byte boundary, so that segments coded apart can
// be joined in order; the stream then ends with `finalDeflateBlock`. A
// segment's matches never reach before its own first byte.
void deflateSegment(std::span<const uint8_t> data, int pixelBytes, std::vector<uint8_t>& out);

// The end of a deflate stream whose blocks end on a byte boundary: an empty
// final stored block.
inline constexpr uint8_t finalDeflateBlock[5] = {0x01, 0x00, 0x00, 0xFF, 0xFF};

} // namespace lv::codec::detail
