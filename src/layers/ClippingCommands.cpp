#include "layers/ClippingCommands.h"

#include "model/ClippingGroups.h"
#include "model/LiveMaskLinks.h"
#include "session/EditorSession.h"

#include <algorithm>

namespace lv {

namespace {

const ImageLayer* findLayer(const EditorSession& session, const Uuid& id)
{
    return session.document() ? lv::findLayer(session.document()->layers, id) : nullptr;
}

// Editing allowed, a document, and the layer exists and is not a folder.
const ImageLayer* clippableLayer(const EditorSession& session, const Uuid& layerID)
{
    if (!session.canEditDocument()) return nullptr;
    const ImageLayer* layer = findLayer(session, layerID);
    return layer && !layer->isGroup ? layer : nullptr;
}

} // namespace

bool canLinkMaskSource(const EditorSession& session, const Uuid& sourceID, const Uuid& layerID)
{
    return session.canEditDocument() && session.document() &&
           lv::canLinkMaskSource(session.document()->layers, sourceID, layerID);
}

bool canToggleClippingMask(const EditorSession& session, const Uuid& layerID)
{
    const ImageLayer* layer = clippableLayer(session, layerID);
    if (!layer) return false;
    if (layer->maskSourceID) return true;
    const auto base = clippingBaseFor(session.document()->layers, layerID);
    return base && canLinkMaskSource(session, *base, layerID);
}

void toggleClippingMask(EditorSession& session, const Uuid& layerID)
{
    const ImageLayer* layer = clippableLayer(session, layerID);
    if (!layer) return;
    if (layer->maskSourceID) {
        releaseClippingMask(session, layerID);
        return;
    }
    if (const auto base = clippingBaseFor(session.document()->layers, layerID))
        createClippingMask(session, *base, layerID);
}

bool createClippingMask(EditorSession& session, const Uuid& sourceID, const Uuid& layerID)
{
    if (!canLinkMaskSource(session, sourceID, layerID)) return false;
    const ImageLayer* layer = findLayer(session, layerID);
    if (!layer) return false;
    if (layer->maskSourceID == sourceID) return true;
    session.recordChange("Create Clipping Mask", [&] {
        session.updateDocument([&](CanvasDocument& document) {
            for (ImageLayer& l : document.layers)
                if (l.id == layerID) {
                    l.maskSourceID = sourceID;
                    break;
                }
        });
    });
    return true;
}

void releaseClippingMask(EditorSession& session, const Uuid& layerID)
{
    if (!session.canEditDocument()) return;
    const ImageLayer* layer = findLayer(session, layerID);
    if (!layer || !layer->maskSourceID) return;
    const std::vector<Uuid> run = clippingReleaseRun(session.document()->layers, layerID);
    if (run.empty()) return;
    session.recordChange("Release Clipping Mask", [&] {
        session.updateDocument([&](CanvasDocument& document) {
            for (const Uuid& id : run) {
                const auto it = std::find_if(document.layers.begin(), document.layers.end(),
                                             [&](const ImageLayer& l) { return l.id == id; });
                if (it != document.layers.end()) it->maskSourceID.reset();
            }
        });
    });
}

} // namespace lv
