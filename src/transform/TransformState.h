#pragma once
// The transform feature's state: the free transform and its Alt-drag
// duplicate, the crop frame, the transform switches (two of them kept in the
// user's settings), snapping and the preview caches of the mask distort; and
// what the feature asks of the engines built on top of it.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Setting.h"
#include "session/Tracked.h"
#include "transform/TransformEdit.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace lv {

struct TransformKey; // the passkey of the setters below
struct MaskDistortPreviewCache; // filled and read by the mask previews

namespace transformSettings {
inline constexpr Setting<bool> autoSelect{"tool.autoSelect", false};
inline constexpr Setting<bool> showsControls{"tool.transformControls", true};
} // namespace transformSettings

// Replaceable functions; a new state starts with the least behaviour each
// needs, and the engines install theirs when a tab is set up.
struct TransformServices {
    // Renders a shape layer anew when its image no longer fits its transform.
    std::function<void(EditorSession&, size_t layerIndex)> rerenderShapeLayer;
    // Floating pixels: apply the ended edit, or put the document back; both
    // close the history change that lifting the pixels opened.
    std::function<void(EditorSession&, const TransformEdit&, const FloatingTransform&)> commitFloatingTransform;
    std::function<void(EditorSession&, const FloatingTransform&)> revertFloatingTransform;
    // Distort: render the affected layers onto the quadrilateral.
    std::function<void(EditorSession&, const TransformEdit&)> commitDistort;
    // Replaces the open edit's corners when the quadrilateral is usable.
    std::function<void(EditorSession&, const std::array<gfx::Point, 4>&)> setDistortCorners;
    // Starts the task that crops the canvas to the pending rectangle ("Crop").
    std::function<void(EditorSession&)> commitCrop;
    // The effects image the canvas shows for a layer and its margin (none
    // without one), and replacing it at once with an image drawn at
    // `placement` until the effects are rendered again (the effects feature
    // installs both; a distort carries the effects along with them).
    std::function<std::optional<std::pair<gfx::ImageRef, double>>(EditorSession&, const Uuid&)> shownEffects;
    std::function<void(EditorSession&, const Uuid&, const gfx::ImageRef&, const LayerTransform&)> seedEffects;
};

struct TransformState {
    explicit TransformState(EditorSession& session);

    OpenEdit<std::optional<gfx::Rect>> cropRect;
    Tracked<std::string> cropRatioChoice{"Free"};
    Tracked<std::optional<std::string>> cropError; // why the last crop failed, until it is shown
    OpenEdit<std::optional<TransformEdit>, Notice::always> transformEdit;
    Tracked<std::optional<TransformDuplicate>, Notice::none> transformDuplicate;
    Guarded<TransformKey, bool> transformAutoSelect;    // persisted
    Guarded<TransformKey, bool> showsTransformControls; // persisted
    Guarded<TransformKey, bool> snappingEnabled{true};
    Tracked<bool> locksTransformRatio{false}; // resizing keeps the ratio unless Shift is held
    Tracked<SnapLines, Notice::none> snapGuides;
    Tracked<std::shared_ptr<MaskDistortPreviewCache>, Notice::none> maskDistortPreviewCache;
    TransformServices services;
};

inline TransformState& transformState(EditorSession& session) { return session.state<TransformState>(); }
inline const TransformState& transformState(const EditorSession& session) { return session.state<TransformState>(); }

// ---- Setters with side effects ----
// Both are written to the user's settings on every assignment.
void setTransformAutoSelect(EditorSession& session, bool value);
void setShowsTransformControls(EditorSession& session, bool value);
// Turning snapping off clears the snap lines; either way the canvas redraws.
void setSnappingEnabled(EditorSession& session, bool enabled);

} // namespace lv
