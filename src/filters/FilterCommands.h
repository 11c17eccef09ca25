#pragma once
// Filters on the session: whether one may start, opening the edit on the
// active layer, every settings change with its preview rendered off the main
// thread (one render running, the newest change waiting), and Apply, which
// renders the full image and stores it as one undo step named by the
// filter's title, or Cancel, which leaves the document as it was. While an
// adjustment layer is tuned in the filter panel, the edit's changes, Apply
// and Cancel go to that layer instead.

#include "filters/FilterState.h"

#include <QCoro/QCoroTask>

#include <cstdint>

namespace lv {

class EditorSession;

// Content-Aware Fill may start: the active layer can be adjusted, no mask is
// targeted, the document has a selection with an outline and a box, and no
// filter or Hue/Saturation edit is open.
bool canContentAwareFill(const EditorSession& session);
// Vignette may start: on a layer that can be adjusted, or on an adjustment layer.
bool canApplyVignette(const EditorSession& session);
// The Filter menu's item of the kind is enabled.
bool canBeginFilter(const EditorSession& session, FilterKind kind);

// Opens a filter edit of the kind on the active layer and renders its first
// preview; done too when a gradient being recorded comes first and the filter
// opens after it. Ignored with nothing to act on; nothing to do (the caller
// beeps) while another edit is open or when the layer cannot be filtered;
// refused with the reason when the edit cannot be made.
CommandOutcome beginFilter(EditorSession& session, FilterKind kind);

// The one way settings reach the open edit: sanitised, stored, the working
// image grown when the kind's margin needs it, and a preview scheduled (or
// dropped with the preview switched off). Ignored without an edit or while
// it is being applied.
void updateFilterSettings(EditorSession& session, const FilterSettings& settings, bool preview);

// Closes the open edit without a change (a committing edit is left alone).
void cancelFilterEdit(EditorSession& session);
// Renders the full image off the main thread and stores it as one undo step;
// the project is busy meanwhile. Content-Aware Fill and Remove Background
// first wait for a preview that is running and keep it when it is up to date.
QCoro::Task<> commitFilterEdit(EditorSession& session);

// The filter renders (previews and Apply) started and not yet back on the
// main thread, over every session: tests and a closing tab wait for 0.
int filterJobsInFlight();

} // namespace lv
