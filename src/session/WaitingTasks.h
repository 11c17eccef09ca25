#pragma once
// Tasks waiting for the session, resumed in arrival order; `changed` tells
// observers when the list grows or is taken.

#include "platform/system/WaiterList.h"
#include "session/Signal.h"

#include <coroutine>

namespace lv {

struct WaitingTasks {
    WaiterList list;
    Signal changed;

    struct Awaiter {
        WaitingTasks& tasks;
        WaiterList::Awaiter inner;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            inner.await_suspend(handle);
            tasks.changed.emit();
        }
        bool await_resume() const noexcept { return inner.await_resume(); }
    };
    // `co_await tasks.wait()`: true when resumed to check again, false when
    // the session ended underneath the task.
    Awaiter wait() { return Awaiter{*this, list.wait()}; }

    // Takes the whole list and resumes it in arrival order.
    void resumeAll()
    {
        if (list.isEmpty()) return;
        list.resumeAll(true);
        changed.emit();
    }
};

} // namespace lv
