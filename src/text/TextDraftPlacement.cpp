#include "text/TextDraftPlacement.h"

#include "session/EditorSession.h"
#include "text/TextRendering.h"
#include "text/TextState.h"

namespace lv {

gfx::Size textLogicalSize(const LayerTextStyle& style)
{
    if (style.boxSize) return *style.boxSize;
    return textPictureSize(style).value_or(gfx::Size{16, 16});
}

LayerTransform shownTextTransform(const TextDraft& draft, gfx::Size logicalSize, const ImageLayer* layer)
{
    if (!draft.transform) {
        LayerTransform t;
        t.origin = draft.origin;
        t.size = logicalSize;
        return t;
    }
    LayerTransform t = *draft.transform;
    const gfx::ImageRef image = layer && layer->asset ? layer->asset->image : nullptr;
    if (draft.style.boxSize || !image || image->width() < 1 || image->height() < 1) return t;
    // Each axis keeps its own scale, as the commit rescales it.
    const double kx = t.size.width / double(image->width());
    const double ky = t.size.height / double(image->height());
    LayerTransform grown = t;
    grown.size = {logicalSize.width * kx, logicalSize.height * ky};
    grown.origin = grown.origin + (t.documentPoint(0, 0) - grown.documentPoint(0, 0));
    return grown;
}

gfx::Size draftLogicalSize(const EditorSession& session, const LayerTextStyle& style)
{
    if (style.boxSize) return *style.boxSize;
    auto& cache = textState(session).measuredPointText;
    if (!cache || !(cache->first == style)) cache = std::pair{style, textLogicalSize(style)};
    return cache->second;
}

LayerTransform shownTextTransform(const EditorSession& session, const TextDraft& draft)
{
    const ImageLayer* layer = nullptr;
    if (draft.layerID && session.document()) layer = findLayer(session.document()->layers, *draft.layerID);
    return shownTextTransform(draft, draftLogicalSize(session, draft.style), layer);
}

} // namespace lv
