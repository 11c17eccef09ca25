#pragma once
// The outline of a stroked path: the area a pen of the given width sweeps
// along the path, as a path of pieces (segment bodies, joins and caps), each
// turning the same way, so that filling it with the non-zero rule paints
// their union once.

#include "platform/gfx/Path.h"

#include <cstdint>

namespace lv::gfx {

enum class LineCap : uint8_t { butt, round, square };
enum class LineJoin : uint8_t { miter, round, bevel };

struct StrokeStyle {
    double width = 1;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    double miterLimit = 10; // longest miter, in line widths, before a bevel
};

// `tolerance`: largest distance, in the path's units, between a curve or a
// round piece and the lines standing for it.
Path strokeOutline(const Path& path, const StrokeStyle& style, double tolerance = 0.1);

} // namespace lv::gfx
