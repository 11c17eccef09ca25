#include "effects/EffectsState.h"

#include "effects/EffectCommands.h"
#include "effects/EffectParameters.h"
#include "effects/EffectsPreviewCache.h"
#include "selection/SelectionState.h"
#include "transform/TransformState.h"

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

// The editor never points at an effect the document no longer has: when the
// edited layer is gone or lacks the edited kind, a colour picker aimed at an
// effect is cancelled and the editor closes, putting nothing back. An effect
// that is only changed stays open: the editor shows the document's values.
void closeEditorOfMissingEffect(EditorSession& session, EffectsState& state)
{
    const std::optional<LayerEffectSelection> editing = state.effectsEditing.get();
    if (!editing) return;
    const ImageLayer* layer = session.document() ? findLayer(session.document()->layers, editing->layerID) : nullptr;
    if (layer && layer->effects && layer->effects->has(editing->kind)) return;
    if (state.services.closeEffectColorPicker) state.services.closeEffectColorPicker(session, false);
    state.effectsEditing.set(std::nullopt);
    state.effectsEditingOriginal.set(std::nullopt);
}

} // namespace

EffectsState::EffectsState(EditorSession& session)
    : parameterEdit(session, parameterInteraction), effectsPreviews(std::make_shared<EffectsPreviewCache>()),
      documentWatch_(session.project.document.changed().connect([this, &session] { closeEditorOfMissingEffect(session, *this); }))
{
    // An effect row is selected only through the effect commands, which make
    // this state first: the Delete key finds the hook in place.
    selectionState(session).services.removeSelectedEffect = removeSelectedEffect;
    // A distort carries the effects shown for a layer along with its pixels.
    TransformServices& transform = transformState(session).services;
    transform.shownEffects = [](EditorSession& s, const Uuid& id) -> std::optional<std::pair<gfx::ImageRef, double>> {
        const auto& cache = effectsState(s).effectsPreviews.get();
        const auto result = cache ? cache->cachedResult(id) : std::nullopt;
        // A seeded image has a frame of its own, not the layer's widened by a margin.
        if (!result || !result->image || result->placement) return std::nullopt;
        return std::pair{result->image, result->inset};
    };
    transform.seedEffects = [](EditorSession& s, const Uuid& id, const gfx::ImageRef& image, const LayerTransform& at) {
        if (const auto& cache = effectsState(s).effectsPreviews.get()) cache->seed(id, image, at);
    };
}

EffectsState::~EffectsState() = default;

} // namespace lv
