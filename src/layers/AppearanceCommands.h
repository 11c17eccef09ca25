#pragma once
// Opacity and blend mode of layers: the opacity slider's drag as one undo
// step, the direct setters of the slider and the digit keys, the blend-mode
// menu with its live preview, and the mode renderers draw a layer with.

#include "model/ImageLayer.h"
#include "model/LayerBlendMode.h"
#include "platform/base/Uuid.h"

#include <optional>

namespace lv {

class EditorSession;

// The mode to draw the layer with now: the previewed mode while the menu
// highlights one for this very layer and it is active, else its own.
LayerBlendMode effectiveBlendMode(const EditorSession& session, const ImageLayer& layer);

// Whether the active layer's blend mode (and its preview) may change now:
// editing allowed, exactly one selected layer, an active layer that is not a folder.
bool canChangeBlendMode(const EditorSession& session);

// Sets or clears the previewed mode, then asks the canvas to redraw.
void previewBlendMode(EditorSession& session, std::optional<LayerBlendMode> mode, std::optional<Uuid> layerID);

// "Layer Blend Mode" on the active layer; always ends the preview first.
void setActiveLayerBlendMode(EditorSession& session, LayerBlendMode mode);

// The next (or previous) of the 24 modes, wrapping.
void cycleBlendMode(EditorSession& session, bool forward);

// Opens the slider drag on the active layer: one "Layer Opacity" change that
// stays open until commitOpacityEdit closes it.
void beginOpacityEdit(EditorSession& session);
// Closes an open opacity drag, recording it when it changed something. Every
// recorded change does this first, so that the drag never encloses another edit.
void commitOpacityEdit(EditorSession& session);

// Inside a drag: changes the dragged layer only. Otherwise one "Layer
// Opacity" step on the active layer. Clamped to 0...1; non-finite values are ignored.
void setActiveLayerOpacity(EditorSession& session, double opacity);

// One "Layer Opacity" step over every selected layer (folders too) whose
// opacity differs.
void setSelectedLayersOpacity(EditorSession& session, double opacity);

} // namespace lv
