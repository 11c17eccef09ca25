#pragma once
// A finished stroke raster becomes its target's new pixels (a layer's or its
// mask's) as one undo step: paint strokes at once on the main thread (no
// pixel copied), the other raster edits flattened on the commit worker while
// the session is busy. Both store the result only while the target layer is
// still the one the edit began from (the same image object, transform and,
// for a mask, mask image); otherwise it is dropped without a message.

#include "paint/engine/BrushStroke.h"
#include "paint/engine/PaintError.h"
#include "platform/base/Expected.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <string>

namespace lv {

class EditorSession;
class SerialWorker;

// The undo name of a paint stroke: its own, else "Paint Mask", "Erase",
// "Blur", "Clone Stamp", "Spot Healing" or "Brush Stroke", the first that fits.
std::string paintStrokeName(const BrushStroke& stroke);

// Commits a finished paint stroke (brush, eraser, mask painting, clone stamp,
// blur, spot healing, the smudge and liquify write-back). A result whose
// placement is not usable is refused with tooLarge.
Expected<void, PaintError> commitPaintStroke(EditorSession& session, const BrushStroke& stroke);

// Commits a raster edit (gradient, Clear, Fill, pixel moves) under `name`,
// with `followUp` run inside the same undo step after the layer was replaced.
// The session is busy until it returns. Call it in one statement and await
// the task in the next.
QCoro::Task<Expected<void, PaintError>> commitRasterEdit(EditorSession& session, std::shared_ptr<BrushStroke> stroke,
                                                         std::string name, std::function<void()> followUp = {});

// The serial worker of raster commits and the painting's heavy steps.
SerialWorker& brushCommitWorker();

} // namespace lv
