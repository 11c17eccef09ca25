#pragma once
// Starting a coroutine from a test and reading its result once the main
// thread's queue has run.

#include "platform/system/MainThread.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace lv::test {

template <class T>
struct Started {
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
    const T& value() const { return **result; }
};

template <class T>
Started<T> start(QCoro::Task<T> task)
{
    Started<T> started;
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        *out = co_await t;
    }(std::move(task), started.result);
    return started;
}

inline Started<bool> start(QCoro::Task<> task)
{
    Started<bool> started;
    [](QCoro::Task<> t, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        co_await t;
        *out = true;
    }(std::move(task), started.result);
    return started;
}

// Runs queued main-thread work until nothing is left.
inline void settle() { drainMainThreadQueue(); }

} // namespace lv::test
