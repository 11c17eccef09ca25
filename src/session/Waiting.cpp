#include "session/Waiting.h"

#include "session/EditorSession.h"

namespace lv {

// The awaited values are kept in named variables: GCC 12 mishandles
// temporaries of a co_await inside a condition.

QCoro::Task<bool> waitForProjectAccess(EditorSession& session)
{
    while (session.busy.isProjectBusy.get()) {
        const bool sessionAlive = co_await session.busy.projectWaiters.wait();
        if (!sessionAlive) co_return false;
    }
    co_return true;
}

QCoro::Task<bool> waitForFileRequest(EditorSession& session)
{
    while (!session.isSettledForProjectOperation()) {
        const bool sessionAlive = co_await session.busy.fileRequestWaiters.wait();
        if (!sessionAlive) co_return false;
    }
    co_return true;
}

} // namespace lv
