#pragma once
// Delayed calls on the main thread behind an interface, so that tests drive
// time themselves instead of sleeping.

#include <functional>
#include <stop_token>
#include <vector>

namespace lv {

// A pending delayed call; cancelling it before it runs means it never runs.
// Cancellation is a stop request, as everywhere else.
class ScheduledCall {
public:
    ScheduledCall() : stop_(std::nostopstate) {}
    explicit ScheduledCall(std::stop_source stop) : stop_(std::move(stop)) {}
    void cancel() { stop_.request_stop(); }
    bool isValid() const { return stop_.stop_possible(); }

private:
    std::stop_source stop_;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs fn on the main thread after `seconds` on a monotonic clock.
    virtual ScheduledCall schedule(double seconds, std::function<void()> fn) = 0;
    // Seconds on the scheduler's monotonic clock.
    virtual double now() const = 0;
};

// Real time, through Qt timers on the main thread's event loop.
Scheduler& systemScheduler();

// Time that moves only when a test says so.
class ManualScheduler final : public Scheduler {
public:
    ScheduledCall schedule(double seconds, std::function<void()> fn) override;
    double now() const override { return now_; }
    // Moves the clock forward, running every call that falls due, in time order
    // (calls scheduled by those calls too, if they fall due in the window).
    void advance(double seconds);
    int pendingCount() const;

private:
    struct Entry {
        double due;
        long order;
        std::function<void()> fn;
        std::stop_token stop;
    };
    double now_ = 0;
    long nextOrder_ = 0;
    std::vector<Entry> entries_;
};

} // namespace lv
