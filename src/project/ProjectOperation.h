#pragma once
// The session's side of a project-wide operation (open, save, export,
// resize, trim): the gate it must pass and the busy period it holds.

namespace lv {

class EditorSession;

// Passes when the session is settled for a project operation: idle, and no
// open edit that holds state about the current document (a gradient, a pixel
// move, Hue/Saturation, a filter) that the operation would pull from under
// it. Then drops the crop frame, commits an open free transform and marks the
// project busy. False, changing nothing, when refused.
bool beginProjectOperation(EditorSession& session);
// Ends the busy period (every way out of a command that passed the gate).
void endProjectOperation(EditorSession& session);

} // namespace lv
