#pragma once
// Limiting an adjustment to the selection: the selection's coverage laid over
// an image's pixel grid, and the adjusted pixels kept only where it covers,
// the unadjusted ones elsewhere, mixed at soft edges.

#include "adjustments/engine/SimpleAppliers.h"
#include "model/DocumentSelection.h"
#include "platform/gfx/Geometry.h"

namespace lv {

// A gray mask of width × height: the coverage of `selection` (document space)
// seen through `pixelToDocument`, 255 where fully selected. A clip without
// coverage, or a transform that cannot be inverted, selects nothing.
AdjustedImage selectionMask(int width, int height, const SelectionClip& selection,
                            const gfx::AffineTransform& pixelToDocument);

// adjusted × m + unadjusted × (1 − m) per byte, m the mask above, rounded to
// the nearest level. Both images have the same size; a gray unadjusted image
// with a colour adjusted one counts as opaque gray.
AdjustedImage blendThroughSelection(const gfx::ImageRef& adjusted, const gfx::ImageRef& unadjusted,
                                    const SelectionClip& selection, const gfx::AffineTransform& pixelToDocument);

} // namespace lv
