/*
 * Runs functions after a delay, either in real time through Qt timers or on a clock that moves
 * only when advanced by hand. Both pair the function with a stop token and test it when the call
 * falls due, so a stopped call stays queued until then but does not run.
 */
#include "platform/system/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace lv {

namespace {
class QtScheduler final : public Scheduler {
public:
    QtScheduler() { clock_.start(); }

    ScheduledCall schedule(double seconds, std::function<void()> fn) override
    {
        std::stop_source stop;
        // Rounded up so a short delay does not become none: 0.0004 s gives 1 ms. Negative delays
        // count as 0.
        const int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0));
        QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(),
                           [token = stop.get_token(), fn = std::move(fn)] {
                               if (!token.stop_requested()) fn();
                           });
        return ScheduledCall(std::move(stop));
    }

    double now() const override { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer clock_;
};
} // namespace

Scheduler& systemScheduler()
{
    static QtScheduler scheduler;
    return scheduler;
}

ScheduledCall ManualScheduler::schedule(double seconds, std::function<void()> fn)
{
    std::stop_source stop;
    entries_.push_back({now_ + std::max(0.0, seconds), nextOrder_++, std::move(fn), stop.get_token()});
    return ScheduledCall(std::move(stop));
}

void ManualScheduler::advance(double seconds)
{
    const double target = now_ + seconds;
    for (;;) {
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
        if (next == entries_.end() || next->due > target) break;
        // Taken out before it runs, because fn may schedule more and so invalidate the iterator.
        Entry entry = std::move(*next);
        entries_.erase(next);
        // fn sees its own due time as now: from a call due at 2, one scheduled 1 s ahead falls at
        // 3 and still runs when advancing to 5.
        now_ = entry.due;
        if (!entry.stop.stop_requested()) entry.fn();
    }
    now_ = target;
}

int ManualScheduler::pendingCount() const
{
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.stop.stop_requested(); }));
}

} // namespace lv
