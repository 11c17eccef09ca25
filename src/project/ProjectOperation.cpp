/*
 * Holds a project-wide operation between one settled check and the busy flag, which stays set
 * until endProjectOperation, so a true result needs a matching end call.
 */
#include "project/ProjectOperation.h"

#include "session/EditorSession.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

namespace lv {

bool beginProjectOperation(EditorSession& session)
{
    if (!session.isSettledForProjectOperation()) return false;
    transformState(session).cropRect.set(std::nullopt);
    commitTransformEdit(session);
    session.setIsProjectBusy(true);
    return true;
}

void endProjectOperation(EditorSession& session) { session.setIsProjectBusy(false); }

} // namespace lv
