#pragma once
// Changing the tool and the current tool's mode. Choosing another tool first
// settles the edits of the old one (a text draft, which may refuse, the free
// transform, the crop frame, a gradient, the drafts of the selection and
// shape tools).

#include "model/NavigationTool.h"

namespace lv {

class EditorSession;

void selectTool(EditorSession& session, NavigationTool tool);
// A tool's letter: chooses the tool; the marquee's and the lasso's letter,
// pressed with that tool in hand, switch its shape or kind instead (as their
// bars' hints say).
void selectToolByLetter(EditorSession& session, NavigationTool tool);
// The Tab key: the current tool's next mode.
void cycleToolMode(EditorSession& session);

// Mode commands of the marquee, lasso and shape tools: each drops the draft
// being drawn first.
void toggleMarqueeKind(EditorSession& session);
void toggleLassoKind(EditorSession& session);
void cycleShapeKind(EditorSession& session);

// The brush-tip slot of a tool: 1 the clone stamp, 2 the blur tool, 0 the rest.
int brushTipSlot(NavigationTool tool);

} // namespace lv
