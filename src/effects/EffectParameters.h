#pragma once
// The effects editor's controls: each setter writes one field of the edited
// effect through setLayerEffects as "Edit <kind>", never clamping (a value out
// of range drops the change). One interaction (a slider from press to release,
// a colour picker from opening to closing) is one undo step: between
// beginEffectParameterEdit and endEffectParameterEdit every value only
// updates the open step.

#include "model/LayerEffects.h"
#include "model/PaletteColor.h"

namespace lv {

class EditorSession;

// The effects of the layer open in the editor; empty when none.
LayerEffects editedLayerEffects(const EditorSession& session);

void beginEffectParameterEdit(EditorSession& session);
void endEffectParameterEdit(EditorSession& session);

void setStrokeEffectInside(EditorSession& session, bool inside);
void setStrokeEffectSize(EditorSession& session, double pixels);
void setStrokeEffectOpacity(EditorSession& session, double percent);
void setDropShadowOpacity(EditorSession& session, double percent);
void setDropShadowAngle(EditorSession& session, double degrees);
void setDropShadowDistance(EditorSession& session, double pixels);
void setDropShadowBlur(EditorSession& session, double pixels);
void setColorOverlayOpacity(EditorSession& session, double percent);
void setInnerShadowOpacity(EditorSession& session, double percent);
void setInnerShadowAngle(EditorSession& session, double degrees);
void setInnerShadowDistance(EditorSession& session, double pixels);
void setInnerShadowBlur(EditorSession& session, double pixels);
void setOuterGlowSize(EditorSession& session, double pixels);
void setOuterGlowOpacity(EditorSession& session, double percent);
void setInnerGlowSize(EditorSession& session, double pixels);
void setInnerGlowOpacity(EditorSession& session, double percent);

// The edited effect of `kind` takes the colour, unchanged.
void setEditedEffectColor(EditorSession& session, LayerEffectKind kind, const PaletteColor& color);
// The same with each channel rounded to a multiple of 1/255 (halves away from zero).
void applyColorToEditedEffect(EditorSession& session, LayerEffectKind kind, const PaletteColor& color);

} // namespace lv
