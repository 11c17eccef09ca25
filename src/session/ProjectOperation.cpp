/*
 * Frames a project operation: the crop frame and the open transform are dealt with before the busy
 * flag goes up, so the commit runs while the session is not yet busy.
 */
#include "session/ProjectOperation.h"

#include "session/EditorSession.h"
#include "session/TransformSession.h"

namespace lv {

bool beginProjectOperation(EditorSession& session)
{
    if (!session.isSettledForProjectOperation()) return false;
    session.transform.cropRect.set(std::nullopt);
    commitTransformEdit(session);
    session.setIsProjectBusy(true);
    return true;
}

void endProjectOperation(EditorSession& session) { session.setIsProjectBusy(false); }

} // namespace lv
