#pragma once
// Timing a session's main thread on a shared machine: wall time since a
// point, the thread's own processor time (a slice's wall time also holds the
// time the thread waited for a core), and the idle-clock benchmark that shows
// what the machine adds to any figure beside it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace lv::bench {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double threadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The largest step of the main thread's own time between two clock reads in
// a loop that does nothing else.
inline void idleClock(benchmark::State& state)
{
    double worst = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        double last = threadMilliseconds();
        while (since(start) < 400) {
            const double now = threadMilliseconds();
            worst = std::max(worst, now - last);
            last = now;
        }
    }
    state.counters["largest_step_ms"] = worst;
}

} // namespace lv::bench
