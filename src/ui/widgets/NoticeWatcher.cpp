#include "ui/widgets/NoticeWatcher.h"

#include <QMetaObject>

namespace lv::ui {

NoticeWatcher::NoticeWatcher(QObject* owner, std::function<void()> refresh)
    : owner_(owner), refresh_(std::move(refresh))
{
}

void NoticeWatcher::watch(Signal& signal) { connections_.emplace_back(signal.connect([this] { schedule(); })); }

void NoticeWatcher::schedule()
{
    if (pending_) return;
    pending_ = true;
    // Queued on the owner: it never runs after the widget (and this member) is gone.
    QMetaObject::invokeMethod(
        owner_,
        [this] {
            pending_ = false;
            refresh_();
        },
        Qt::QueuedConnection);
}

} // namespace lv::ui
