#pragma once
// The session's side of a project-wide operation (open, save, export,
// resize, trim): the gate it must pass and the busy period it holds.

namespace lv {

class EditorSession;

// Passes when the session is idle and no gradient, pixel move,
// Hue/Saturation or filter edit is open: those edits hold state about the
// current document that a project operation would otherwise pull from under
// them. Then drops the crop frame, commits an open free transform and marks
// the project busy. False, changing nothing, when refused.
bool beginProjectOperation(EditorSession& session);
// Ends the busy period (every way out of a command that passed the gate).
void endProjectOperation(EditorSession& session);

} // namespace lv
