#pragma once
// What the canvas asks of the painting tools: the stroke road, the gradient
// press, the clone source, and the brush keys (size, hardness, the opacity
// digits). The stroke and gradient engines plug in through the state's
// services; the rest is session state.

#include "model/PaletteColor.h"
#include "platform/gfx/Geometry.h"

#include <optional>
#include <vector>

namespace lv {

class EditorSession;

void beginPaintStroke(EditorSession& session, gfx::Point point);
void extendPaintStroke(EditorSession& session, gfx::Point point);
// Does nothing while the project is busy.
void endPaintStroke(EditorSession& session);
// Escape, or the canvas losing the keyboard: drops the running brush and warp
// strokes and redraws the preview. A stroke whose mouse-up has come is the
// user's and is left to finish (isFinishingStroke).
void cancelPaintStroke(EditorSession& session);
// Drops the stroke whatever its state: for the stroke's own end, once it is
// stored or has failed. Tasks waiting for a finishing stroke go on.
void dropPaintStroke(EditorSession& session);
std::optional<gfx::Point> lastBrushPointForActiveLayer(const EditorSession& session);
void beginGradientDrag(EditorSession& session, gfx::Point point);

// ---- Clone source ----
// A new source point forgets the offset of earlier strokes.
void setCloneSource(EditorSession& session, gfx::Point point);
// The whole-pixel offset from a stroke's start to the source (the kept one
// when aligned); none without a source.
std::optional<gfx::Point> cloneOffsetForStroke(const EditorSession& session, gfx::Point strokeStart);
// The source point that corresponds to the pointer; none without a source.
std::optional<gfx::Point> cloneSourcePoint(const EditorSession& session, gfx::Point pointer);

// ---- Brush keys (ignored while a brush stroke runs) ----
// Up: max(round(d × 1.2), d + 1); down: min(round(d / 1.2), d − 1); 1 to 2000.
void stepBrushSize(EditorSession& session, bool up);
// To the next quarter in the chosen direction, 0 to 1.
void stepBrushHardness(EditorSession& session, bool up);
// The painting tools, the gradient and the move tool take opacity digits.
bool toolAcceptsOpacityDigits(const EditorSession& session);
// One digit sets tens of percent (0 is 100 %); a second digit within 0.6 s
// of the first makes a two-digit percentage. `time` is in seconds.
void applyOpacityDigit(EditorSession& session, int digit, double time);

// The gradient's first and last colours as drawn on a layer, with alpha.
struct GradientStopColor {
    PaletteColor color;
    double alpha = 1;
    friend bool operator==(const GradientStopColor&, const GradientStopColor&) = default;
};
std::vector<GradientStopColor> gradientColors(const EditorSession& session);

} // namespace lv
