#pragma once
// Where the open text draft is shown: the size of its box in layout units
// (box text's box, or the picture point text renders into) and its placement
// in the document. The canvas draws the draft's picture there and the inline
// editor lays its box over it, so both agree with what the commit will make.

#include "model/ImageLayer.h"
#include "model/LayerText.h"
#include "model/LayerTransform.h"
#include "platform/gfx/Geometry.h"
#include "text/TextEdits.h"

namespace lv {

class EditorSession;

// Box text: its box. Point text: the size of the picture it renders into
// (16 × 16 when it cannot be measured).
gfx::Size textLogicalSize(const LayerTextStyle& style);

// The draft's placement for a box of `logicalSize` layout units. Without a
// transform: at the draft's origin, one document pixel per unit. With one:
// that transform; point text on a layer keeps the layer's scale on each axis
// over its new size, growing and shrinking from its box's corner (0, 0),
// which is where the commit will put it.
LayerTransform shownTextTransform(const TextDraft& draft, gfx::Size logicalSize, const ImageLayer* layer);

// The same for the session's document, measuring point text once per style.
LayerTransform shownTextTransform(const EditorSession& session, const TextDraft& draft);
gfx::Size draftLogicalSize(const EditorSession& session, const LayerTextStyle& style);

} // namespace lv
