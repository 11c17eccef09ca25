#include "adjustments/AdjustmentState.h"
#include "import/ImportState.h"
#include "session/Waiting.h"
#include "support/SessionFixtures.h"
#include "text/TextState.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lv {
namespace {

using test::NoticeCounter;
using test::SessionFixture;

struct BusyStep {
    double at;   // seconds since the start
    bool busy;
};

struct BusyCase {
    const char* name;
    std::vector<BusyStep> steps;
    double observeAt;       // when showsBusy is read
    bool shows;             // its value then
    int showNoticesAtEnd;   // notices of showsBusy after the last step and 2 more seconds
};

TEST(BusyIndicator, ShowsOnlyForBusyPeriodsLongerThanAQuarterSecond)
{
    const std::vector<BusyCase> cases = {
        {"0.2 s busy", {{0, true}, {0.2, false}}, 0.3, false, 0},
        {"1 s busy, shown after 0.25 s", {{0, true}, {1, false}}, 0.26, true, 2},
        {"1 s busy, not yet at 0.24 s", {{0, true}, {1, false}}, 0.24, false, 2},
        {"true, false, true: counted from the last start", {{0, true}, {0.1, false}, {0.2, true}}, 0.44, false, 1},
        {"true, false, true: shown 0.25 s after it", {{0, true}, {0.1, false}, {0.2, true}}, 0.46, true, 1},
    };
    for (const BusyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        NoticeCounter notices(f.s().busy.showsBusy.changed());
        double now = 0;
        std::optional<bool> observed;
        const auto advanceTo = [&](double t) {
            if (!observed && c.observeAt <= t) {
                f.clock.advance(c.observeAt - now);
                now = c.observeAt;
                observed = f.s().busy.showsBusy.get();
            }
            f.clock.advance(t - now);
            now = t;
        };
        for (const BusyStep& step : c.steps) {
            advanceTo(step.at);
            f.s().setIsProjectBusy(step.busy);
        }
        advanceTo(now + 2);
        ASSERT_TRUE(observed.has_value());
        EXPECT_EQ(*observed, c.shows);
        EXPECT_EQ(notices.count, c.showNoticesAtEnd);
    }
}

TEST(BusyIndicator, APendingShowDoesNotOutliveTheSession)
{
    SessionFixture f;
    f.s().setIsProjectBusy(true);
    EXPECT_EQ(f.clock.pendingCount(), 1);
    f.session.reset();
    f.clock.advance(1); // must not touch the destroyed session
    EXPECT_EQ(f.clock.pendingCount(), 0);
}

QCoro::Task<> awaitProject(EditorSession& s, std::vector<std::string>& log, std::string name)
{
    const bool ok = co_await waitForProjectAccess(s);
    log.push_back(name + (ok ? " ran" : " gone"));
}

QCoro::Task<> awaitFileRequest(EditorSession& s, std::vector<std::string>& log, std::string name)
{
    const bool ok = co_await waitForFileRequest(s);
    log.push_back(name + (ok ? " ran" : " gone"));
}

TEST(Waiting, ProjectWaitersResumeInArrivalOrderWhenTheProjectIsFree)
{
    SessionFixture f;
    std::vector<std::string> log;
    f.s().setIsProjectBusy(true);
    NoticeCounter notices(f.s().busy.projectWaiters.changed);
    awaitProject(f.s(), log, "first");
    awaitProject(f.s(), log, "second");
    EXPECT_EQ(notices.count, 2);
    drainMainThreadQueue();
    EXPECT_TRUE(log.empty());
    f.s().setIsProjectBusy(false);
    EXPECT_TRUE(log.empty()) << "resumed tasks run after the code that resumed them";
    drainMainThreadQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"first ran", "second ran"}));
}

TEST(Waiting, FileRequestsWaitForIdleness)
{
    SessionFixture f;
    std::vector<std::string> log;
    awaitFileRequest(f.s(), log, "at once");
    EXPECT_EQ(log, (std::vector<std::string>{"at once ran"})) << "an idle session does not suspend";

    log.clear();
    adjustmentState(f.s()).levels.set(std::make_shared<LevelsEdit>());
    awaitFileRequest(f.s(), log, "after levels");
    adjustmentState(f.s()).levels.set(nullptr);
    drainMainThreadQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"after levels ran"}));
}

TEST(Waiting, AnEndedTextDraftReleasesFileRequestsButAClosedImporterAloneDoesNot)
{
    SessionFixture f;
    f.open({test::makeLayer()});
    std::vector<std::string> log;
    importState(f.s()).showsImporter.set(true);
    textState(f.s()).textDraft.set(TextDraft{Uuid::random(), f.s().document()->id, std::nullopt, {}, {}, {}, {}});
    awaitFileRequest(f.s(), log, "request");
    importState(f.s()).showsImporter.set(false);
    drainMainThreadQueue();
    EXPECT_TRUE(log.empty()) << "the draft still keeps the session busy";
    textState(f.s()).textDraft.set(std::nullopt);
    drainMainThreadQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"request ran"}));
}

TEST(Waiting, WaitersLearnThatTheSessionEnded)
{
    SessionFixture f;
    std::vector<std::string> log;
    f.s().setIsProjectBusy(true);
    awaitProject(f.s(), log, "project");
    awaitFileRequest(f.s(), log, "file");
    f.session.reset();
    drainMainThreadQueue();
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"file gone", "project gone"}));
}

// Open edits that hold state about the document keep project operations and
// file requests out until somebody settles them; isIdle alone would not.
} // namespace
} // namespace lv
