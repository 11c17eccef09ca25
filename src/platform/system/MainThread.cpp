/*
 * Queues functions on the application object's thread and counts those not yet started, so that a
 * drain can tell when none is left.
 */
#include "platform/system/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>

namespace lv {

namespace {
std::atomic<int> outstandingPosts{0};
}

void postToMainThread(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    ++outstandingPosts;
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn)] {
            // Counted down before the call, so a drain started inside fn does not wait for fn
            // itself.
            --outstandingPosts;
            fn();
        },
        Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void drainMainThreadQueue()
{
    // A posted call may post again; keep going until the count settles at zero.
    while (outstandingPosts.load() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace lv
