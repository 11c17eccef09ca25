#pragma once
// Drafts that exist only while the user drags or types: the shape being
// dragged out and the text typed for a new text layer, drawn at their place
// in the stack (right above the active layer). The context's user space is
// document pixels.

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"
#include "render/CanvasSources.h"

namespace lv {

// The outline of a rectangle or ellipse shape in `rect`; a rectangle's corners
// are rounded by `cornerRadius`, limited to half its shorter side.
gfx::Path shapeOutline(ShapeKind kind, const gfx::Rect& rect, double cornerRadius);

// Fills a rectangle or ellipse draft, or strokes a line draft with a round
// cap, in the draft's colour at full opacity. A line is at least one view
// point wide: `pointsPerPixel` is view points per document pixel.
void drawShapeDraft(gfx::Context& context, const ShapeDraftSource& draft, double pointsPerPixel);

// Draws the draft of a new text layer unless `drawn` says it was already drawn
// in this pass; sets it when it draws. A draft editing an existing layer is
// drawn with that layer instead.
void drawNewTextDraft(gfx::Context& context, bool& drawn, const TextDraftSource& draft);

} // namespace lv
