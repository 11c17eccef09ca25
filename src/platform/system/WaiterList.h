#pragma once
// A list of suspended tasks that a later event resumes in arrival order. It
// works inside any C++20 coroutine on the main thread (QCoro::Task in the
// program); resumption is queued on the main thread's event loop, so a
// resumed task continues after the code that resumed it has finished.

#include "platform/system/MainThread.h"

#include <coroutine>
#include <memory>
#include <vector>

namespace lv {

// Tasks waiting for a condition. `co_await list.wait()` gives true when the
// task was resumed because the condition may now hold (the task checks it
// again), false when the owner went away (the task must stop without touching
// it).
class WaiterList {
public:
    WaiterList() = default;
    WaiterList(const WaiterList&) = delete;
    WaiterList& operator=(const WaiterList&) = delete;
    // Waiters still suspended when the owner ends learn that it is gone.
    ~WaiterList() { resumeAll(false); }

    struct Awaiter {
        WaiterList& list;
        std::shared_ptr<bool> proceed = std::make_shared<bool>(true);
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { list.waiters_.push_back({handle, proceed}); }
        bool await_resume() const noexcept { return *proceed; }
    };
    Awaiter wait() { return Awaiter{*this, std::make_shared<bool>(true)}; }

    size_t size() const { return waiters_.size(); }
    bool isEmpty() const { return waiters_.empty(); }

    // Takes the whole list and resumes every task in arrival order.
    void resumeAll(bool proceed = true)
    {
        std::vector<Waiter> taken;
        taken.swap(waiters_);
        for (Waiter& w : taken) {
            *w.proceed = proceed;
            postToMainThread([h = w.handle] { h.resume(); });
        }
    }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        std::shared_ptr<bool> proceed;
    };
    std::vector<Waiter> waiters_;
};

} // namespace lv
