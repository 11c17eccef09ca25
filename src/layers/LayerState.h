#pragma once
// What the layers panel keeps beside the targeting of the session core: the
// layer being renamed, the opacity drag, the blend mode previewed from the
// menu, the folded folders and the effect row selected under a layer.

#include "model/LayerBlendMode.h"
#include "model/LayerEffects.h"
#include "platform/base/Uuid.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Tracked.h"

#include <memory>
#include <optional>

namespace lv {

struct BlendPreview {
    Uuid layerID;
    LayerBlendMode mode = LayerBlendMode::normal;
};

struct LayerState {
    explicit LayerState(EditorSession& session);

    OpenEdit<std::optional<Uuid>> renamingLayerID;
    // The layer whose opacity slider is dragged; its change stays open until
    // the drag ends, and every recorded change closes it first.
    OpenEdit<std::optional<Uuid>> opacityEditLayerID;
    Tracked<std::optional<BlendPreview>, Notice::always> blendPreview;
    Tracked<UuidSet> collapsedGroupIDs;
    Tracked<std::optional<LayerEffectSelection>> effectSelection;
    // Expires with the session: background work (baking before a delete)
    // checks it before it touches the session again.
    std::shared_ptr<const bool> lifetime = std::make_shared<const bool>(true);
};

inline LayerState& layerState(EditorSession& session) { return session.state<LayerState>(); }
inline const LayerState& layerState(const EditorSession& session) { return session.state<LayerState>(); }

} // namespace lv
