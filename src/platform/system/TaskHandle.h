#pragma once
// A cancellable background task as its owner on the main thread holds it:
// the work takes the token and checks it between rows, tiles or steps; the
// owner asks it to stop. A stop request is safe across threads, unlike a flag
// the worker reads while the owner writes it.

#include <stop_token>

namespace lv {

class TaskHandle {
public:
    // The token the work checks; copies observe the same request.
    std::stop_token token() const { return source_.get_token(); }
    void cancel() { source_.request_stop(); }
    bool isCancelled() const { return source_.stop_requested(); }

private:
    std::stop_source source_;
};

} // namespace lv
