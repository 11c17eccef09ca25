/*
 * Builds the transform feature's state for a session and gives its stored switches their setters.
 * The constructor ties the crop frame and the free transform to the two descriptions of open edits
 * below, reads two switches from the settings and fills each service with a fallback. An engine
 * can replace those services later, and callers never need to test them for null before that.
 */
#include "transform/TransformState.h"

#include "model/PerspectiveDistort.h"
#include "transform/Distort.h"
#include "transform/TransformSession.h"

#include <cmath>

namespace lv {

// Complete only here, so code elsewhere cannot make one and has to change the guarded switches
// through the setters below.
struct TransformKey {};

namespace {

constexpr EditKind freeTransform{
    .name = "Free Transform",
    .blocks = Blocks::documentEdits | Blocks::history,
    .permits = Permits::layerSelectionToggle | Permits::invert,
    .settledAt = Settle::targetChange,
    .settleOrder = 0, // before a gradient
    .settle = [](EditorSession& session) {
        settleTransformEdit(session);
        return true;
    },
};

constexpr EditKind cropFrame{
    .name = "Crop",
    .blocks = Blocks::documentEdits,
};

// The active layer is set after the document that holds it, and the change is ended last, so both
// steps fall inside it. An empty `before` puts back the state without a document.
void revertFloating(EditorSession& session, const FloatingTransform& floating)
{
    session.project.document.set(floating.before ? std::optional<CanvasDocument>(*floating.before) : std::nullopt);
    session.setActiveLayerID(floating.beforeActive);
    session.endChange();
}

// Only a distort's corners, and only for a quad that can be drawn (concave
// ones too); a degenerate one leaves the corners as they were.
void replaceCorners(EditorSession& session, const std::array<gfx::Point, 4>& corners)
{
    auto& edit = transformState(session).transformEdit;
    if (!edit.get() || !edit.get()->corners || !isRenderableDistortQuad(corners)) return;
    edit.modify([&](std::optional<TransformEdit>& e) { e->corners = corners; });
}

TransformServices leastServices()
{
    TransformServices s;
    s.rerenderShapeLayer = [](EditorSession&, size_t) {};
    // With no engine to draw the moved pixels, a commit becomes a revert, which still closes the
    // open history change.
    s.commitFloatingTransform = [](EditorSession& session, const TransformEdit&, const FloatingTransform& floating) {
        revertFloating(session, floating);
    };
    s.revertFloatingTransform = revertFloating;
    s.commitDistort = commitLayerDistort;
    s.setDistortCorners = replaceCorners;
    s.commitCrop = [](EditorSession&) {};
    s.shownEffects = [](EditorSession&, const Uuid&) -> std::optional<std::pair<gfx::ImageRef, double>> {
        return std::nullopt;
    };
    s.seedEffects = [](EditorSession&, const Uuid&, const gfx::ImageRef&, const LayerTransform&) {};
    return s;
}

} // namespace

TransformState::TransformState(EditorSession& session)
    : cropRect(session, cropFrame),
      transformEdit(session, freeTransform),
      transformAutoSelect(transformSettings::autoSelect.read(session.settings())),
      showsTransformControls(transformSettings::showsControls.read(session.settings())),
      services(leastServices())
{
}

void setTransformAutoSelect(EditorSession& session, bool value)
{
    transformState(session).transformAutoSelect.set(TransformKey{}, value);
    transformSettings::autoSelect.write(session.settings(), value);
}

void setShowsTransformControls(EditorSession& session, bool value)
{
    transformState(session).showsTransformControls.set(TransformKey{}, value);
    transformSettings::showsControls.write(session.settings(), value);
}

void setSnappingEnabled(EditorSession& session, bool enabled)
{
    TransformState& transform = transformState(session);
    transform.snappingEnabled.set(TransformKey{}, enabled);
    if (!enabled) transform.snapGuides.set(SnapLines{});
    // The redraw follows the clearing, so the canvas no longer finds the old snap lines.
    if (const auto& refresh = session.notices.refreshCanvasPreview.get()) refresh();
}

} // namespace lv
