#pragma once
// What the canvas asks of the selection tools: the mode a press draws with,
// the marquee and lasso drafts, moving the outline, moving the selected
// pixels, the magic wand and object selection, Color Range samples. The
// engines that combine outlines, lift pixels and flood colours plug in
// through the state's services.

#include "model/DocumentSelection.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Path.h"
#include "session/CommandOutcome.h"

#include <functional>
#include <optional>
#include <string>

namespace lv {

class EditorSession;

// ---- Modes ----
// The open draft's mode, else Subtract with Alt, Add with Shift, else the
// options bar's choice.
SelectionMode newDraftSelectionMode(const EditorSession& session, bool shift, bool option);
// The mode forced by the keys held now (notifies only on a change).
void updateHeldSelectionMode(EditorSession& session, bool shift, bool option);

// ---- Drafts ----
// A lasso draft at the point, or a marquee anchored at the point rounded to
// whole pixels; only with the marquee or lasso tool while editing is allowed.
void beginLassoDraft(EditorSession& session, SelectionMode mode, gfx::Point point);
// The marquee's rectangle from its anchor to the point rounded to whole
// pixels; square makes both sides the larger extent, centred puts the anchor
// in the middle.
void updateMarqueeDraft(EditorSession& session, bool square, bool centred, gfx::Point point);
// Adds a finite point at least a quarter pixel from the last one.
void appendLassoPoint(EditorSession& session, gfx::Point point);
// Removes the last point; removing the only one drops the draft.
void removeLastLassoPoint(EditorSession& session);
void clearLassoDraft(EditorSession& session);
// Combines a shape with the selection by the draft's mode ("Lasso",
// "Polygonal Lasso", "Rectangular Marquee", "Elliptical Marquee"); a
// degenerate draft in New mode deselects.
void commitLassoDraft(EditorSession& session);

// ---- The selection ----
std::optional<DocumentSelection> documentSelection(const EditorSession& session);
// The outline drawn now (document pixels): an open pixel move's or floating
// transform's, else the document's; null without a selection. The pointer
// stays valid until the document or the moved outline changes.
const gfx::Path* liveSelectionPath(const EditorSession& session);
// A non-empty selection, editing allowed, no draft, and the point inside.
bool isPointInSelection(const EditorSession& session, gfx::Point point);
// "Deselect" when there is a selection and editing is allowed.
void deselect(EditorSession& session);
// Moves the outline by the rounded offset as one step ("Move Selection").
void nudgeSelection(EditorSession& session, gfx::Point offset);

// The Delete key: the selected layer effect, else the selected pixels when
// there is a selection, else the selected layers or the selected mask.
void performDelete(EditorSession& session);
// The layer commands' Delete (the Layer menu, the layers panel): the selected
// layer effect, else the mask when it is the target of the one selected layer
// that has one, else the selected layers. Pixels are never cleared here.
void deleteSelectedLayersOrMask(EditorSession& session);

// ---- Moving the outline ----
// Opens "Move Selection" and keeps the selection as it is; false without a
// non-empty selection or while editing is not allowed.
bool beginSelectionMove(EditorSession& session);
// The original outline moved by the offset rounded to whole pixels.
void dragSelectionMove(EditorSession& session, gfx::Point offset);
void endSelectionMove(EditorSession& session);
// The offset corrected so that the moved outline's edges or centre meet snap
// lines within the tolerance (document pixels), on the allowed axes.
gfx::Point snapSelectionMove(EditorSession& session, gfx::Point offset, bool snapX, bool snapY, double tolerance);

// ---- Engines ----
// Nothing to do (the caller beeps) when there are no selected pixels to lift.
CommandOutcome beginPixelMove(EditorSession& session, bool duplicate);
void dragPixelMove(EditorSession& session, gfx::Point offset);
void commitPixelMove(EditorSession& session, std::function<void()> done);
void cancelPixelMove(EditorSession& session);
void selectWithMagicWand(EditorSession& session, SelectionMode mode, gfx::Point point, std::function<void()> done);
void selectObject(EditorSession& session, SelectionMode mode, gfx::Point point, std::function<void()> done);
void sampleColorRange(EditorSession& session, bool add, bool subtract, gfx::Point point);

} // namespace lv
