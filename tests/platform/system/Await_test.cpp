/*
 * Drives the clock, the worker queue and the coroutine helpers by hand, so that no test depends on
 * a real delay. Suspended coroutines go on only when drainMainThreadQueue() runs them on the main
 * thread, so the tests call it before looking at what a coroutine wrote. Where a test posts jobs
 * directly, an inner scope destroys the worker first and the checks come after it.
 */
#include "platform/system/Await.h"
#include "platform/system/Scheduler.h"
#include "platform/system/TaskHandle.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace lv {

TEST(ManualScheduler, RunsDueCallsInTimeOrderAndSkipsCancelled)
{
    ManualScheduler clock;
    std::vector<std::string> log;
    clock.schedule(0.25, [&] { log.push_back("b@0.25"); });
    ScheduledCall cancelled = clock.schedule(0.1, [&] { log.push_back("cancelled"); });
    clock.schedule(0.1, [&] {
        log.push_back("a@0.1");
        // Due at 0.1 + 0.05 = 0.15, inside the same advance(0.2). The clock has to read 0.1 while
        // the outer call runs, and has to pick up calls added during an advance.
        clock.schedule(0.05, [&] { log.push_back("c@0.15"); });
    });
    cancelled.cancel();
    clock.advance(0.2);
    EXPECT_EQ(log, (std::vector<std::string>{"a@0.1", "c@0.15"}));
    EXPECT_EQ(clock.pendingCount(), 1);
    clock.advance(0.05);
    EXPECT_EQ(log.back(), "b@0.25");
    EXPECT_DOUBLE_EQ(clock.now(), 0.25);
}

TEST(SerialWorker, RunsJobsOneAfterAnotherInOrder)
{
    std::vector<int> order; // touched only by the worker thread until it is joined
    {
        SerialWorker worker("test-worker");
        for (int i = 0; i < 100; ++i) worker.post([&order, i] { order.push_back(i); });
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

namespace {
// The name is a copy because the coroutine outlives the temporary string it is called with. The
// log is a reference and must outlive the coroutine.
QCoro::Task<> waitThenLog(WaiterList& list, std::vector<std::string>& log, std::string name)
{
    const bool proceed = co_await list.wait();
    log.push_back(name + (proceed ? " resumed" : " abandoned"));
}

QCoro::Task<> computeOnWorker(SerialWorker& worker, std::thread::id& ranOn, int& result, bool& resumedOnMain)
{
    result = co_await runOn(worker, [&] {
        ranOn = std::this_thread::get_id();
        return 6 * 7;
    });
    resumedOnMain = isMainThread();
}
} // namespace

TEST(WaiterList, ResumesInArrivalOrderAfterTheResumerReturns)
{
    WaiterList list;
    std::vector<std::string> log;
    waitThenLog(list, log, "first");
    waitThenLog(list, log, "second");
    EXPECT_EQ(list.size(), 2u);
    list.resumeAll();
    // Logged before the queue is drained, so a resumeAll() that ran the waiters directly would put
    // this line last.
    log.push_back("resumer done");
    EXPECT_TRUE(list.isEmpty());
    drainMainThreadQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"resumer done", "first resumed", "second resumed"}));
}

TEST(WaiterList, WaitersLearnWhenTheOwnerIsGone)
{
    std::vector<std::string> log;
    {
        WaiterList list;
        waitThenLog(list, log, "orphan");
    }
    drainMainThreadQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"orphan abandoned"}));
}

TEST(RunOn, WorksOnTheWorkerAndResumesOnTheMainThread)
{
    SerialWorker worker("test-runon");
    std::thread::id ranOn;
    int result = 0;
    bool resumedOnMain = false;
    computeOnWorker(worker, ranOn, result, resumedOnMain);
    while (result == 0) drainMainThreadQueue();
    EXPECT_EQ(result, 42);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(resumedOnMain);
}

TEST(TaskHandle, AWorkerSeesTheStopRequestedOnTheMainThread)
{
    TaskHandle task;
    std::atomic<bool> started = false;
    int steps = 0; // touched only by the worker until it is joined
    {
        SerialWorker worker("test-task");
        worker.post([&steps, &started, token = task.token()] {
            started = true;
            while (!token.stop_requested()) ++steps;
        });
        while (!started) std::this_thread::yield();
        // Leaving the scope joins the worker, which ends only when its loop sees this stop; a
        // token that missed it would hang the test.
        task.cancel();
    }
    EXPECT_TRUE(task.isCancelled());
}

} // namespace lv
