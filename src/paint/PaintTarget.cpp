#include "paint/PaintTarget.h"

#include "model/LayerOrder.h"
#include "session/EditorSession.h"

namespace lv {

namespace {

bool selectionHasNoArea(const CanvasDocument& document)
{
    return document.selection && document.selection->isEmpty();
}

std::string quoted(const std::string& name) { return "“" + name + "”"; }

} // namespace

bool isEffectivelyVisible(const EditorSession& session, const Uuid& layerID)
{
    const auto& document = session.document();
    if (!document) return false;
    return LayerOrder::resolve(*document)->visibleIDs.contains(layerID);
}

bool canPaintTarget(const EditorSession& session)
{
    if (!session.canEditDocument()) return false;
    if (session.target.selectedLayerIDs->size() != 1) return false;
    const ImageLayer* active = session.activeLayer();
    const bool maskSelected = session.target.isMaskSelected.get();
    if ((!active || active->isGroup) && !maskSelected) return false;
    if (selectionHasNoArea(*session.document())) return false;
    const auto& id = session.activeLayerID();
    if (!id || !isEffectivelyVisible(session, *id)) return false;
    if (maskSelected) return active && active->mask && active->mask->isEnabled;
    return !active || !active->adjustment;
}

std::optional<std::string> paintTargetProblem(const EditorSession& session)
{
    const ImageLayer* active = session.activeLayer();
    if (!session.canEditDocument() || !active || canPaintTarget(session)) return std::nullopt;
    const bool maskSelected = session.target.isMaskSelected.get();
    if (session.target.selectedLayerIDs->size() >= 2) return "Several layers are selected. Select just one to paint on it.";
    if (active->isGroup && !maskSelected)
        return quoted(active->name) +
               " is a folder, which has no pixels of its own. Paint on a layer inside it, or on the folder’s mask.";
    if (!isEffectivelyVisible(session, active->id))
        return quoted(active->name) + " is hidden, or inside a hidden folder. Show it to paint on it.";
    if (maskSelected && (!active->mask || !active->mask->isEnabled))
        return "The layer mask is turned off. Shift-click its thumbnail to turn it on, then paint.";
    if (!maskSelected && active->adjustment)
        return quoted(active->name) + " is an adjustment layer, with no pixels to paint. Paint on its mask instead.";
    if (selectionHasNoArea(*session.document()))
        return "Nothing is selected, so there’s nowhere to paint. Choose Select › Deselect (Ctrl+D) to paint anywhere.";
    return std::nullopt;
}

} // namespace lv
