#pragma once
// The one way pixel work is split for the worker threads: into regions of
// whole rows, handed out through lv::parallelFor. A kernel's loop body sees
// only its region (the rows it writes) and never picks a grain: how many rows
// a region holds is decided here, from how much work a pixel costs, for every
// kernel, the drawing layer and the decoders alike.
//
// "Rows" are whatever a loop counts: picture rows, bands of rows, columns laid
// out as rows, strips, or plain items (width 1). `width` is the work of one of
// them in pixels.

#include "platform/gfx/PixelView.h"

#include <cstdint>
#include <functional>

namespace lv::gfx {

// How much work one pixel costs, which sets the size of a region.
enum class RowWork : uint8_t {
    // A few operations a pixel (tables, blends, conversions): regions of about
    // 65,536 pixels, small enough to balance, large enough to pay for the
    // hand-off.
    light,
    // Tens of operations or a search a pixel (sample lists, patch distances):
    // regions of about 32,768 pixels.
    heavy,
    // Regions that each set up scratch memory or a running sum of their own:
    // one region below 250,000 pixels, else two per worker thread.
    perWorker,
};

// A region: rows [first, end), number `index` of the split (0 .. count − 1).
struct RowRegion {
    uint64_t index = 0;
    uint64_t first = 0;
    uint64_t end = 0;
    uint64_t rows() const { return end - first; }
};

// How `height` rows of `width` pixels are split for `work`: every region but
// the last holds rowsPerRegion rows; count regions in all (0 for no rows).
struct RowSplit {
    uint64_t rowsPerRegion = 1;
    uint64_t count = 0;
};
[[nodiscard]] RowSplit splitRows(uint64_t width, uint64_t height, RowWork work) noexcept;

// Calls body(region) once for every region of the split, concurrently; returns
// when all have returned. Bodies write only their own rows (what they read is
// up to them). An exception thrown by a body is rethrown here.
void forEachRowRegion(uint64_t width, uint64_t height, RowWork work,
                      const std::function<void(const RowRegion&)>& body);

// The same over a view's rows: body(rows, region) gets the region's rows as a
// view of their own (row 0 is the region's first row).
template <class Sample, class Body>
void forEachRowRegion(BasicPixelView<Sample> view, RowWork work, Body&& body)
{
    forEachRowRegion(view.width, view.height, work,
                     [&](const RowRegion& r) { body(view.rows(r.first, r.end), r); });
}

} // namespace lv::gfx
