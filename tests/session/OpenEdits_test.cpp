// The registry of open edits and the feature-state slots, with a feature of
// the test's own.
#include "session/Waiting.h"
#include "support/SessionFixtures.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv {
namespace {

using test::SessionFixture;

std::vector<std::string> settled; // what the kinds below were asked to settle, in order
bool draftRefuses = false;

constexpr EditKind sheetKind{
    .name = "Sheet",
    .blocks = Blocks::idle | Blocks::history,
};

constexpr EditKind laterKind{
    .name = "Later",
    .blocks = Blocks::documentEdits,
    .settledAt = Settle::targetChange,
    .settleOrder = 2,
    .settle = [](EditorSession&) {
        settled.push_back("later");
        return true;
    },
};

constexpr EditKind draftKind{
    .name = "Draft",
    .blocks = Blocks::documentEdits,
    .settledAt = Settle::targetChange,
    .settleOrder = 1,
    .settle = [](EditorSession&) {
        settled.push_back("draft");
        return !draftRefuses;
    },
};

struct TestFeature {
    explicit TestFeature(EditorSession& session)
        : later(session, laterKind), draft(session, draftKind), sheet(session, sheetKind)
    {
        ++made;
    }
    OpenEdit<bool> later;
    OpenEdit<std::optional<int>> draft;
    OpenEdit<std::shared_ptr<int>, Notice::none> sheet;
    static inline int made = 0;
};

TestFeature& testFeature(EditorSession& session) { return session.state<TestFeature>(); }

QCoro::Task<> awaitFileRequest(EditorSession& s, std::vector<std::string>& log)
{
    const bool ok = co_await waitForFileRequest(s);
    log.push_back(ok ? "ran" : "gone");
}

TEST(FeatureStates, OneStatePerTypeMadeOnFirstUseWithTheSession)
{
    SessionFixture f;
    TestFeature::made = 0;
    TestFeature& first = testFeature(f.s());
    EXPECT_EQ(&testFeature(f.s()), &first);
    EXPECT_EQ(TestFeature::made, 1);
    EXPECT_TRUE(f.s().edits().openNames().empty());
}

TEST(OpenEdits, GatesFollowWhatTheOpenEditsBlock)
{
    SessionFixture f;
    f.open({test::makeLayer()});
    TestFeature& feature = testFeature(f.s());
    feature.draft.set(3);
    EXPECT_FALSE(f.s().canEditDocument());
    EXPECT_TRUE(f.s().isIdle());
    feature.sheet.set(std::make_shared<int>(1));
    EXPECT_FALSE(f.s().isIdle());
    EXPECT_FALSE(f.s().edits().anyOpen(Blocks::guides));
    EXPECT_EQ(f.s().edits().openNames(), (std::vector<std::string_view>{"Draft", "Sheet"}));
    feature.draft.modify([](std::optional<int>& value) { value.reset(); });
    feature.sheet.set(nullptr);
    EXPECT_TRUE(f.s().canEditDocument());
}

TEST(OpenEdits, SettlingRunsInOrderOpenOrNotAndStopsAtARefusal)
{
    SessionFixture f;
    testFeature(f.s());
    settled.clear();
    draftRefuses = false;
    EXPECT_TRUE(f.s().settleOpenEdits(Settle::targetChange));
    EXPECT_EQ(settled, (std::vector<std::string>{"draft", "later"}));
    EXPECT_TRUE(f.s().settleOpenEdits(Settle::maskTargeting));
    EXPECT_EQ(settled.size(), 2u) << "no kind settles at that moment";

    settled.clear();
    draftRefuses = true;
    EXPECT_FALSE(f.s().settleOpenEdits(Settle::targetChange));
    EXPECT_EQ(settled, (std::vector<std::string>{"draft"}));
    draftRefuses = false;
}

// Every edit that closes releases the file requests waiting for the session,
// also one without notices (a stroke).
TEST(OpenEdits, AClosingEditReleasesWaitingFileRequests)
{
    SessionFixture f;
    TestFeature& feature = testFeature(f.s());
    feature.sheet.set(std::make_shared<int>(1));
    std::vector<std::string> log;
    awaitFileRequest(f.s(), log);
    drainMainThreadQueue();
    EXPECT_TRUE(log.empty());
    feature.sheet.set(nullptr);
    drainMainThreadQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"ran"}));
}

} // namespace
} // namespace lv
