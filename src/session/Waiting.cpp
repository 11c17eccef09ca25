#include "session/Waiting.h"

#include "session/EditorSession.h"

namespace lv {

QCoro::Task<bool> waitForProjectAccess(EditorSession& session)
{
    while (session.busy.isProjectBusy.get())
        if (!co_await session.busy.projectWaiters.wait()) co_return false;
    co_return true;
}

QCoro::Task<bool> waitForFileRequest(EditorSession& session)
{
    while (!session.isIdle())
        if (!co_await session.busy.fileRequestWaiters.wait()) co_return false;
    co_return true;
}

} // namespace lv
