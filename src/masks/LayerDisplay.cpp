#include "masks/LayerDisplay.h"

#include "layers/AppearanceCommands.h"
#include "masks/MaskPreview.h"
#include "transform/TransformSession.h"

namespace lv {

LayerDisplayHooks layerDisplayHooks(const EditorSession& session)
{
    LayerDisplayHooks hooks;
    hooks.displayTransform = [&session](const ImageLayer& layer) { return displayTransform(session, layer); };
    hooks.blendMode = [&session](const ImageLayer& layer) { return effectiveBlendMode(session, layer); };
    hooks.maskPlacement = [&session](const ImageLayer& layer) { return effectiveLayerMask(session, layer); };
    return hooks;
}

} // namespace lv
