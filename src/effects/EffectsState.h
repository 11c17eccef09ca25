#pragma once
// The layer effects feature's state: the effect open in the effects editor,
// the effects as they were when it opened, the one interaction (a slider
// drag, a picker session) that is being recorded as one undo step, and the
// rendered previews kept for the session's life.

#include "model/LayerEffects.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Tracked.h"
#include "effects/EffectsPreviewCache.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lv {

class EffectsPreviewCache;

// What the effects feature asks of the features built on it.
struct EffectsServices {
    // Closes a colour picker aimed at an effect (the colour feature fills it
    // when it opens its state; no picker can be open before then).
    std::function<void(EditorSession&, bool commit)> closeEffectColorPicker;
};

struct EffectsState {
    explicit EffectsState(EditorSession& session);
    ~EffectsState();

    Tracked<std::optional<LayerEffectSelection>> effectsEditing;
    Tracked<std::optional<LayerEffects>> effectsEditingOriginal;
    // The effect whose parameters one interaction is changing; its change
    // stays open until the interaction ends, and every recorded change closes
    // it first.
    OpenEdit<std::optional<LayerEffectSelection>> parameterEdit;
    Tracked<std::shared_ptr<EffectsPreviewCache>, Notice::none> effectsPreviews;
    EffectsServices services;

private:
    // Closes the editor when a change of the document (an undo, a redo, a
    // deleted layer, another document) takes away the edited effect.
    Signal::ScopedConnection documentWatch_;
};

inline EffectsState& effectsState(EditorSession& session) { return session.state<EffectsState>(); }
inline const EffectsState& effectsState(const EditorSession& session) { return session.state<EffectsState>(); }

} // namespace lv
