// The watcher over real file-system events, with a clock the test moves.

#include "PackageTestSupport.h"

#include "project/ProjectWatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>

namespace lv {
namespace {

using namespace test;

// Lets the event loop deliver what the kernel reported meanwhile.
void pumpEvents(int milliseconds = 30)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

void append(const fs::path& file) { std::ofstream(file, std::ios::app) << ' '; }

class WatcherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ProjectStore::write(baseSnapshot(), package, std::nullopt)); }

    TemporaryFolder folder;
    fs::path package = folder / "Watched.lith";
    ManualScheduler clock;
    int notices = 0;
};

TEST_F(WatcherTest, CoalescesABurstIntoOneNoticeAfterItsLastEvent)
{
    ProjectWatcher watcher(package, [&] { ++notices; }, clock);
    EXPECT_EQ(watcher.watchedItemCount(), 3);
    for (int i = 0; i < 10; ++i) {
        append(package / "manifest.json");
        pumpEvents();
        clock.advance(0.02);
    }
    clock.advance(ProjectWatcher::deliveryDelay - 0.03);
    EXPECT_EQ(notices, 0);
    clock.advance(0.02);
    EXPECT_EQ(notices, 1);
    clock.advance(5);
    EXPECT_EQ(notices, 1);
}

TEST_F(WatcherTest, FollowsAPackageReplacedWhole)
{
    ProjectWatcher watcher(package, [&] { ++notices; }, clock);
    const fs::path copy = folder / "copy.lith";
    fs::copy(package, copy, fs::copy_options::recursive);
    append(copy / "manifest.json");
    // rename(2) does not put a folder over a non-empty one, so the old package
    // goes aside first, as programs that replace folders do.
    run("mv -T " + quoted(package) + " " + quoted(folder / "old.lith") + " && mv -T " + quoted(copy) + " " +
        quoted(package));
    pumpEvents();
    clock.advance(1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(watcher.watchedItemCount(), 3);

    // The watches are on the new files now.
    append(package / "images" / "new.txt");
    pumpEvents();
    clock.advance(1);
    EXPECT_EQ(notices, 2);
}

TEST_F(WatcherTest, PicksUpAPackageThatComesBackLate)
{
    ProjectWatcher watcher(package, [&] { ++notices; }, clock);
    const fs::path aside = folder / "aside.lith";
    fs::rename(package, aside);
    pumpEvents();
    clock.advance(ProjectWatcher::rearmDelay * ProjectWatcher::rearmAttempts + 1);
    EXPECT_EQ(watcher.watchedItemCount(), 0) << "the retries have given up";
    const int before = notices;

    fs::rename(aside, package);
    pumpEvents();
    clock.advance(1);
    EXPECT_EQ(watcher.watchedItemCount(), 3);
    EXPECT_EQ(notices, before + 1);
    append(package / "manifest.json");
    pumpEvents();
    clock.advance(1);
    EXPECT_EQ(notices, before + 2);
}

TEST_F(WatcherTest, WatchesWhatThereIsAndSaysNothingOnceDropped)
{
    fs::remove_all(package / "images");
    auto watcher = std::make_unique<ProjectWatcher>(package, [&] { ++notices; }, clock);
    EXPECT_EQ(watcher->watchedItemCount(), 2);
    append(package / "manifest.json");
    pumpEvents();
    clock.advance(0.1);
    watcher.reset();
    clock.advance(1);
    EXPECT_EQ(notices, 0);
}

} // namespace
} // namespace lv
