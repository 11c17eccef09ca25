#pragma once
// Awaitables for the flows that wait: a list of suspended tasks that a later
// event resumes in arrival order (WaiterList.h), and work run on a serial
// worker whose result comes back on the main thread. They work inside any
// C++20 coroutine on the main thread (QCoro::Task in the program).
//
// Resumption is always queued on the main thread's event loop, so a resumed
// task continues after the code that resumed it has finished.

#include "platform/system/MainThread.h"
#include "platform/system/SerialWorker.h"
#include "platform/system/WaiterList.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <optional>
#include <utility>
#include <vector>

namespace lv {

// `co_await runOn(worker, fn)` runs fn on the worker and resumes the caller on
// the main thread with fn's result. An exception thrown by fn is rethrown in
// the caller, on the main thread.
template <class Fn>
auto runOn(SerialWorker& worker, Fn fn)
{
    using Result = decltype(fn());
    struct Awaiter {
        SerialWorker& worker;
        Fn fn;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
        std::exception_ptr error;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            worker.post([this, handle] {
                try {
                    if constexpr (std::is_void_v<Result>) {
                        fn();
                        result = true;
                    } else {
                        result.emplace(fn());
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                postToMainThread([handle] { handle.resume(); });
            });
        }
        Result await_resume()
        {
            if (error) std::rethrow_exception(error);
            if constexpr (!std::is_void_v<Result>) return std::move(*result);
        }
    };
    return Awaiter{worker, std::move(fn), {}, nullptr};
}

} // namespace lv
