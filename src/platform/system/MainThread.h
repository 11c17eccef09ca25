#pragma once
// Handing work back to the main thread. Sessions, documents being edited and
// widgets live on the main thread; background results come back through here
// as queued calls on Qt's event loop and run after the code that is running
// now has returned.

#include <functional>

namespace lv {

// Queues fn on the main thread's event loop. Safe to call from any thread.
// Needs a QCoreApplication; without one the call is dropped.
void postToMainThread(std::function<void()> fn);

// True on the thread that runs the application's event loop.
bool isMainThread();

// Runs queued main-thread work, including work that the work itself queues,
// until nothing posted through postToMainThread is left. For tests and for
// draining before a tab closes; call on the main thread.
void drainMainThreadQueue();

} // namespace lv
