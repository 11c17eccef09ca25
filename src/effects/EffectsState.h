#pragma once
// The layer effects feature's state: the effect open in the effects editor
// and the rendered previews kept for the session's life.

#include "model/LayerEffects.h"
#include "session/EditorSession.h"
#include "session/Tracked.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace lv {

// Rendered effect previews, kept for the session's life so that redraws
// during a drag reuse earlier renderings. The effects renderer fills it.
struct EffectsPreviewCache {
    int64_t sideLimit = 1536;
};

struct EffectsState {
    Tracked<std::optional<LayerEffectSelection>> effectsEditing;
    Tracked<std::shared_ptr<EffectsPreviewCache>, Notice::none> effectsPreviews{
        std::make_shared<EffectsPreviewCache>()};
};

inline EffectsState& effectsState(EditorSession& session) { return session.state<EffectsState>(); }
inline const EffectsState& effectsState(const EditorSession& session) { return session.state<EffectsState>(); }

} // namespace lv
