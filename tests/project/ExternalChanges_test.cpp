// Another program changes an open project's package: the session reloads,
// asks, waits or ignores it, over real file events and a clock the test moves.

#include "PackageTestSupport.h"

#include "import/ImportState.h"
#include "project/ExternalChanges.h"
#include "project/ProjectFileState.h"
#include "project/ProjectSnapshots.h"
#include "session/Alerts.h"
#include "support/SessionFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

namespace lv {
namespace {

using namespace test;

// Answers with the buttons it is given, in turn, and keeps what it was asked.
class HeadlessPresenter final : public AlertPresenter {
public:
    size_t present(const Alert& alert) override
    {
        shown.push_back(alert);
        const std::string button = answers.empty() ? alert.buttons.back() : answers.front();
        if (!answers.empty()) answers.pop_front();
        for (size_t i = 0; i < alert.buttons.size(); ++i)
            if (alert.buttons[i] == button) return i;
        ADD_FAILURE() << "no button " << button;
        return alert.buttons.size();
    }
    std::deque<std::string> answers;
    std::vector<Alert> shown;
};

// Lets the event loop run until the condition holds (or `milliseconds` pass).
bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void pump(int milliseconds = 60) { waitFor([] { return false; }, milliseconds); }

class ExternalChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.s().services.alerts = presenter;
        ASSERT_TRUE(ProjectStore::write(original, package, std::nullopt));
        restoreProject(f.s(), original, package);
        refresh();
        ASSERT_TRUE(changes.knownDigest());
        changes.startWatching(package);
    }

    // The known digest, computed anew; the coroutine lambda is a named object,
    // which must outlive the task it starts.
    void refresh()
    {
        bool known = false;
        const auto task = [&]() -> QCoro::Task<> {
            co_await changes.refreshKnownDigest(package);
            known = true;
        };
        task();
        ASSERT_TRUE(waitFor([&] { return known; }));
    }

    // Another program writes a changed project and moves it over the package.
    void replaceOnDisk(const std::string& newName = "Changed elsewhere")
    {
        ProjectSnapshot changed = original;
        changed.manifest.layers[clipped].name = newName;
        const fs::path incoming = folder / "incoming.lith";
        fs::remove_all(incoming);
        ASSERT_TRUE(ProjectStore::write(changed, incoming, std::nullopt));
        fs::remove_all(folder / "old.lith");
        fs::rename(package, folder / "old.lith");
        fs::rename(incoming, package);
    }

    // Lets the file events arrive and the watcher's delay pass.
    void deliverNotices()
    {
        pump();
        f.clock.advance(1);
    }

    void makeUnsavedChange()
    {
        f.s().recordChange("Rename", [&] { f.s().updateDocument([](CanvasDocument& d) { d.layers[titleText].name = "Mine"; }); });
    }

    std::string clippedName() const { return f.session->document()->layers[clipped].name; }

    SessionFixture f;
    std::shared_ptr<HeadlessPresenter> presenter = std::make_shared<HeadlessPresenter>();
    TemporaryFolder folder;
    fs::path package = folder / "Open.lith";
    ProjectSnapshot original = baseSnapshot();
    bool front = true;
    ExternalChanges changes{f.s(), {nullptr, [this] { return front; }, nullptr}};
};

TEST_F(ExternalChangesTest, ReloadsSilentlyWithoutUnsavedChanges)
{
    replaceOnDisk();
    deliverNotices();
    ASSERT_TRUE(waitFor([&] { return changes.reloadCount() == 1; }));
    EXPECT_EQ(clippedName(), "Changed elsewhere");
    EXPECT_TRUE(presenter->shown.empty());
    EXPECT_FALSE(f.s().history().hasUnsavedChanges());
    EXPECT_FALSE(f.s().busy.isProjectBusy.get());

    // Touching a picture without changing its size changes nothing.
    const fs::path picture = fs::directory_iterator(package / "images")->path();
    fs::last_write_time(picture, fs::file_time_type::clock::now());
    deliverNotices();
    pump(200);
    EXPECT_EQ(changes.reloadCount(), 1);
}

TEST_F(ExternalChangesTest, AsksWithUnsavedChangesAndRemembersTheAnswer)
{
    makeUnsavedChange();
    presenter->answers = {"Keep Mine"};
    replaceOnDisk();
    deliverNotices();
    ASSERT_TRUE(waitFor([&] { return presenter->shown.size() == 1 && !changes.isChecking(); }));
    EXPECT_EQ(presenter->shown[0].title, "\u201COpen.lith\u201D was changed on disk.");
    EXPECT_EQ(presenter->shown[0].buttons, (std::vector<std::string>{"Revert", "Keep Mine"}));
    EXPECT_EQ(f.s().document()->layers[titleText].name, "Mine");

    // Another notice for the same contents asks nothing.
    std::ofstream(package / "images" / "touch", std::ios::app).close();
    fs::remove(package / "images" / "touch");
    deliverNotices();
    pump(200);
    EXPECT_EQ(presenter->shown.size(), 1u);

    presenter->answers = {"Revert"};
    replaceOnDisk("Changed again");
    deliverNotices();
    ASSERT_TRUE(waitFor([&] { return changes.reloadCount() == 1; }));
    EXPECT_EQ(clippedName(), "Changed again");
    EXPECT_EQ(f.s().document()->layers[titleText].name, "Title");
}

TEST_F(ExternalChangesTest, WaitsForTheTabToComeToTheFront)
{
    makeUnsavedChange();
    front = false;
    replaceOnDisk();
    deliverNotices();
    pump(200);
    EXPECT_TRUE(presenter->shown.empty());
    EXPECT_TRUE(changes.isPending());

    front = true;
    presenter->answers = {"Revert"};
    changes.tabSelected();
    ASSERT_TRUE(waitFor([&] { return changes.reloadCount() == 1; }));
    EXPECT_EQ(presenter->shown.size(), 1u);
}

TEST_F(ExternalChangesTest, RechecksWhileBusyAndStartsOverWhenIdle)
{
    makeUnsavedChange();
    importState(f.s()).isImporting.set(true);
    replaceOnDisk();
    pump();
    f.clock.advance(ProjectWatcher::deliveryDelay);
    ASSERT_TRUE(waitFor([&] { return changes.recheckAttempt() == 1 && !changes.isChecking(); }));
    // 0.25 s, 0.5 s, 1 s, 2 s, 4 s, 8 s, 16 s, then 32 s for every further recheck.
    for (int attempt = 1; attempt <= 9; ++attempt) {
        const double delay = 0.25 * (1 << std::min(attempt - 1, 7));
        f.clock.advance(delay - 0.01);
        pump(5);
        EXPECT_EQ(changes.recheckAttempt(), std::min(attempt, 7)) << "no recheck before " << delay << " s";
        f.clock.advance(0.01 + 1e-9); // the clock sums its steps in floating point
        ASSERT_TRUE(waitFor([&] { return changes.recheckAttempt() == std::min(attempt + 1, 7) && !changes.isChecking(); }))
            << "recheck " << attempt;
    }
    EXPECT_TRUE(presenter->shown.empty());

    // Idle again: the next recheck asks, and the back-off starts over.
    importState(f.s()).isImporting.set(false);
    presenter->answers = {"Keep Mine"};
    f.clock.advance(32);
    ASSERT_TRUE(waitFor([&] { return presenter->shown.size() == 1 && !changes.isChecking(); }));
    EXPECT_EQ(changes.recheckAttempt(), 0);
}

TEST_F(ExternalChangesTest, ARevertThatCannotBeReadSaysSoAndStaysPending)
{
    makeUnsavedChange();
    replaceOnDisk();
    writeFile(package / "manifest.json", "{ damaged");
    presenter->answers = {"Revert", "OK"};
    deliverNotices();
    ASSERT_TRUE(waitFor([&] { return presenter->shown.size() == 2 && !changes.isChecking(); }));
    EXPECT_EQ(presenter->shown[1].title, "Couldn\u2019t open the project");
    EXPECT_EQ(presenter->shown[1].message, ProjectError::of(ProjectError::Code::invalid).message());
    EXPECT_TRUE(changes.isPending());
    EXPECT_EQ(changes.reloadCount(), 0);
    EXPECT_EQ(f.s().document()->layers[titleText].name, "Mine");
    EXPECT_FALSE(f.s().busy.isProjectBusy.get());
}

TEST_F(ExternalChangesTest, OwnSavesAskNothingAndSavesOverAChangeAsk)
{
    // A save of our own: events, but neither a question nor a reload.
    makeUnsavedChange();
    changes.setSaving(true);
    ASSERT_TRUE(ProjectStore::write(*makeProjectSnapshot(f.s()), package, std::nullopt));
    refresh();
    changes.setSaving(false);
    f.s().history().setSavedRevision(f.s().history().revision());
    deliverNotices();
    pump(300);
    EXPECT_TRUE(presenter->shown.empty());
    EXPECT_EQ(changes.reloadCount(), 0);

    // Nothing changed on disk: the next save may write.
    std::optional<bool> may;
    const auto askWrite = [&]() -> QCoro::Task<> { may = co_await changes.mayWriteOver(package); };
    askWrite();
    ASSERT_TRUE(waitFor([&] { return may.has_value(); }));
    EXPECT_TRUE(*may);
    EXPECT_TRUE(presenter->shown.empty());

    // Another program changed it, and the watcher has not told yet (the
    // session is busy, say): the save asks before it overwrites.
    replaceOnDisk();
    presenter->answers = {"Cancel"};
    may.reset();
    askWrite();
    ASSERT_TRUE(waitFor([&] { return may.has_value(); }));
    EXPECT_FALSE(*may);
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0].buttons, (std::vector<std::string>{"Save Anyway", "Cancel"}));
}

TEST_F(ExternalChangesTest, AnUntitledProjectIsNeverChecked)
{
    projectFileState(f.s()).projectURL.set(std::nullopt);
    replaceOnDisk();
    deliverNotices();
    pump(200);
    EXPECT_EQ(changes.reloadCount(), 0);
    EXPECT_TRUE(presenter->shown.empty());
    changes.stopWatching();
    EXPECT_FALSE(changes.watcher());
    EXPECT_FALSE(changes.knownDigest());
}

} // namespace
} // namespace lv
