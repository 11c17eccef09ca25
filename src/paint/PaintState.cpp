#include "paint/PaintState.h"

namespace lv {

struct PaintKey {};

namespace {

// A stroke keeps nearly everything out until it is committed.
constexpr EditKind brushStrokeEdit{
    .name = "Brush Stroke",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::history | Blocks::toolOrLayerChange |
              Blocks::toolModeChange | Blocks::layerSelection | Blocks::maskTargeting | Blocks::colorChange,
};

constexpr EditKind warpStrokeEdit{
    .name = "Warp Stroke",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::history | Blocks::toolOrLayerChange |
              Blocks::toolModeChange,
};

// Another target or the mask as target commits the gradient being dragged.
constexpr EditKind gradientDrag{
    .name = "Gradient",
    .blocks = Blocks::projectOperations | Blocks::documentEdits,
    .settledAt = Settle::targetChange | Settle::maskTargeting,
    .settleOrder = 1, // after a free transform
    .settle = [](EditorSession& session) {
        startGradientCommit(session);
        return true;
    },
};

PaintServices leastServices()
{
    PaintServices s;
    s.rebuildGradientFill = [](EditorSession&) {};
    s.startGradientCommit = [](EditorSession&) {};
    s.preparePaintingPipeline = [] {};
    s.beginPaintStroke = [](EditorSession&, gfx::Point) {};
    s.extendPaintStroke = [](EditorSession&, gfx::Point) {};
    s.endPaintStroke = [](EditorSession&) {};
    s.lastBrushPointForActiveLayer = [](const EditorSession&) -> std::optional<gfx::Point> { return std::nullopt; };
    s.beginGradientDrag = [](EditorSession&, gfx::Point) {};
    s.renderBrushTip = [](double, double) -> gfx::ImageRef { return nullptr; };
    return s;
}

} // namespace

PaintState::PaintState(EditorSession& session)
    : brushStroke(session, brushStrokeEdit),
      warpStroke(session, warpStrokeEdit),
      gradientEdit(session, gradientDrag),
      services(leastServices())
{
}

void setBrushSettings(EditorSession& session, BrushSettings settings)
{
    paintState(session).brushSettings.set(PaintKey{}, std::move(settings));
    refreshGradientEdit(session);
}

void setMaskPaintWhite(EditorSession& session, bool white)
{
    paintState(session).maskPaintWhite.set(PaintKey{}, white);
    refreshGradientEdit(session);
}

void setBackgroundColor(EditorSession& session, PaletteColor color)
{
    paintState(session).backgroundColor.set(PaintKey{}, color);
    refreshGradientEdit(session);
}

void setGradientSettings(EditorSession& session, GradientSettings settings)
{
    paintState(session).gradientSettings.set(PaintKey{}, settings);
    refreshGradientEdit(session);
}

void refreshGradientEdit(EditorSession& session)
{
    PaintState& paint = paintState(session);
    const auto& edit = paint.gradientEdit.get();
    if (!edit) return;
    if (edit->length() >= 0.5 && paint.services.rebuildGradientFill) paint.services.rebuildGradientFill(session);
    paint.brushRevision.set(paint.brushRevision.get() + 1);
}

void cancelGradientEdit(EditorSession& session)
{
    PaintState& paint = paintState(session);
    if (!paint.gradientEdit.get()) return;
    paint.gradientEdit.set(nullptr);
    paint.brushRevision.set(paint.brushRevision.get() + 1);
}

void startGradientCommit(EditorSession& session)
{
    PaintState& paint = paintState(session);
    if (paint.gradientEdit.get() && paint.services.startGradientCommit) paint.services.startGradientCommit(session);
}

} // namespace lv
