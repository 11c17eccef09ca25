#include "effects/EffectsState.h"

#include "effects/EffectParameters.h"
#include "effects/EffectsPreviewCache.h"

namespace lv {

namespace {

// A slider drag or a picker session on an effect: one step that every other
// recorded change closes first.
constexpr EditKind parameterInteraction{
    .name = "Edit Effect",
    .settledAt = Settle::beforeRecording,
    .settle = [](EditorSession& session) {
        endEffectParameterEdit(session);
        return true;
    },
};

} // namespace

EffectsState::EffectsState(EditorSession& session)
    : parameterEdit(session, parameterInteraction), effectsPreviews(std::make_shared<EffectsPreviewCache>())
{
}

EffectsState::~EffectsState() = default;

} // namespace lv
