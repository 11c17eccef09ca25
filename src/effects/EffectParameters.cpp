/*
 * Turns the values of the effect editor's controls into changes of the document. A setter finds
 * the edited layer through effectsEditing, copies its effects, changes one field and hands the
 * whole copy to setLayerEffects, so nothing is written into the layer directly.
 * beginEffectParameterEdit opens an undo step and marks it in parameterEdit;
 * endEffectParameterEdit clears the mark and closes the step. Setters called between the two share
 * that step, and one called outside them records its own.
 */
#include "effects/EffectParameters.h"

#include "effects/EffectCommands.h"
#include "effects/EffectsState.h"

#include <cmath>

namespace lv {

namespace {

// The pointer leads into the document's own layer list, so it must not be kept past a change to
// the document. Null when no editor is open, there is no document or the layer has gone.
const ImageLayer* editedLayer(const EditorSession& session)
{
    const auto& editing = effectsState(session).effectsEditing.get();
    if (!editing || !session.document()) return nullptr;
    for (const ImageLayer& layer : session.document()->layers)
        if (layer.id == editing->layerID) return &layer;
    return nullptr;
}

// The steps every control shares: an open editor on a layer that still has
// the edited effect; `write` changes a copy, which goes to setLayerEffects.
template <class Write>
void editEffects(EditorSession& session, Write write)
{
    const auto editing = effectsState(session).effectsEditing.get();
    const ImageLayer* layer = editedLayer(session);
    if (!editing || !layer || !layer->effects || !layer->effects->has(editing->kind)) return;
    LayerEffects changed = *layer->effects;
    write(changed);
    // beginEffectParameterEdit builds the same name; setLayerEffects joins the open step only when
    // the names are equal, so change both together.
    setLayerEffects(session, changed, layer->id, "Edit " + std::string(rawValue(editing->kind)));
}

template <class Member, class Field>
void setField(EditorSession& session, Member member, Field field, double value)
{
    // `member` picks the optional effect and `field` the number inside it. When the layer lacks
    // that effect the copy stays equal, and setLayerEffects refuses it as no change.
    editEffects(session, [&](LayerEffects& e) {
        if (auto& effect = e.*member) (*effect).*field = value;
    });
}

// Controls count in percent, effects in parts of one: 75 is stored as 0.75, and 150 is passed on
// as 1.5.
double fraction(double percent) { return percent / 100; }

} // namespace

LayerEffects editedLayerEffects(const EditorSession& session)
{
    const ImageLayer* layer = editedLayer(session);
    return layer && layer->effects ? *layer->effects : LayerEffects{};
}

void beginEffectParameterEdit(EditorSession& session)
{
    EffectsState& state = effectsState(session);
    const auto editing = state.effectsEditing.get();
    // An interaction already open goes on, so a second begin adds no nested step.
    if (!editing || state.parameterEdit.get() || !session.canEditDocument() || !editedLayer(session)) return;
    // Close an opacity drag (or another step left open) before this one opens.
    if (!session.settleOpenEdits(Settle::beforeRecording)) return;
    session.beginChange("Edit " + std::string(rawValue(editing->kind)));
    // Marked last: settleOpenEdits would otherwise find this interaction open and end it at once.
    state.parameterEdit.set(editing);
}

void endEffectParameterEdit(EditorSession& session)
{
    EffectsState& state = effectsState(session);
    if (!state.parameterEdit.get()) return;
    // Cleared before endChange, so a call that comes back here meanwhile returns at the check
    // above and the step is ended once.
    state.parameterEdit.set(std::nullopt);
    session.endChange();
}

void setStrokeEffectInside(EditorSession& session, bool inside)
{
    editEffects(session, [&](LayerEffects& e) {
        if (e.stroke) e.stroke->inside = inside;
    });
}

void setStrokeEffectSize(EditorSession& s, double v) { setField(s, &LayerEffects::stroke, &StrokeEffect::size, v); }
void setStrokeEffectOpacity(EditorSession& s, double v) { setField(s, &LayerEffects::stroke, &StrokeEffect::opacity, fraction(v)); }
void setDropShadowOpacity(EditorSession& s, double v) { setField(s, &LayerEffects::shadow, &ShadowEffect::opacity, fraction(v)); }
void setDropShadowAngle(EditorSession& s, double v) { setField(s, &LayerEffects::shadow, &ShadowEffect::angle, v); }
void setDropShadowDistance(EditorSession& s, double v) { setField(s, &LayerEffects::shadow, &ShadowEffect::distance, v); }
void setDropShadowBlur(EditorSession& s, double v) { setField(s, &LayerEffects::shadow, &ShadowEffect::blur, v); }
void setColorOverlayOpacity(EditorSession& s, double v)
{
    setField(s, &LayerEffects::colorOverlay, &ColorOverlayEffect::opacity, fraction(v));
}
void setInnerShadowOpacity(EditorSession& s, double v)
{
    setField(s, &LayerEffects::innerShadow, &InnerShadowEffect::opacity, fraction(v));
}
void setInnerShadowAngle(EditorSession& s, double v) { setField(s, &LayerEffects::innerShadow, &InnerShadowEffect::angle, v); }
void setInnerShadowDistance(EditorSession& s, double v)
{
    setField(s, &LayerEffects::innerShadow, &InnerShadowEffect::distance, v);
}
void setInnerShadowBlur(EditorSession& s, double v) { setField(s, &LayerEffects::innerShadow, &InnerShadowEffect::blur, v); }
void setOuterGlowSize(EditorSession& s, double v) { setField(s, &LayerEffects::outerGlow, &OuterGlowEffect::size, v); }
void setOuterGlowOpacity(EditorSession& s, double v)
{
    setField(s, &LayerEffects::outerGlow, &OuterGlowEffect::opacity, fraction(v));
}
void setInnerGlowSize(EditorSession& s, double v) { setField(s, &LayerEffects::innerGlow, &InnerGlowEffect::size, v); }
void setInnerGlowOpacity(EditorSession& s, double v)
{
    setField(s, &LayerEffects::innerGlow, &InnerGlowEffect::opacity, fraction(v));
}

void setEditedEffectColor(EditorSession& session, LayerEffectKind kind, const PaletteColor& color)
{
    editEffects(session, [&](LayerEffects& e) { e.setEffectColor(kind, color); });
}

void applyColorToEditedEffect(EditorSession& session, LayerEffectKind kind, const PaletteColor& color)
{
    // std::round halves away from zero.
    const auto level = [](double c) { return std::round(c * 255) / 255; };
    // 0.5 becomes 127.5, rounds to 128 and is stored as 128/255, about 0.502.
    setEditedEffectColor(session, kind, PaletteColor{level(color.red), level(color.green), level(color.blue)});
}

} // namespace lv
