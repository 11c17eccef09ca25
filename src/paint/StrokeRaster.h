#pragma once
// The one way every raster edit makes the stroke raster it works on: the
// paint strokes, the gradient, the smudge and liquify write-back, Clear, Fill
// and pixel moves. The target is the layer's mask while the mask is selected,
// else its pixels; the stroke gets the pixel limit the rest of the document
// leaves and the selection's clip. It is not stored in the session.

#include "model/ImageLayer.h"
#include "paint/engine/BrushSettings.h"
#include "paint/engine/BrushStroke.h"
#include "paint/engine/PaintError.h"
#include "platform/base/Expected.h"

#include <memory>

namespace lv {

class EditorSession;

// Fails with tooLarge without a document, and with the stroke's own errors.
// The pixel limit is the budget less every other layer's pixels (their masks'
// when painting a mask; a layer with a mask is held to the masks' limit too);
// the stroke's working memory keeps the stroke's own bound on the machine's
// memory.
Expected<std::unique_ptr<BrushStroke>, PaintError> makeBrushStroke(const EditorSession& session, const ImageLayer& layer,
                                                                   const BrushSettings& settings, bool coversCanvas);

} // namespace lv
