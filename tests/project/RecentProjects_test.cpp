// The recent-projects list over a settings file of its own.

#include "PackageTestSupport.h"

#include "project/RecentProjects.h"
#include "session/SettingsStore.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace test;

class RecentTest : public ::testing::Test {
protected:
    fs::path made(const std::string& name)
    {
        fs::create_directories(folder / name);
        return folder / name;
    }

    TemporaryFolder folder;
    std::shared_ptr<SettingsStore> settings = settingsFile((folder / "settings.ini").string());
};

TEST_F(RecentTest, ListsNotedPackagesThatExistMostRecentFirst)
{
    RecentProjects recent(settings);
    int notices = 0;
    auto connection = recent.changed.connect([&] { ++notices; });
    const fs::path a = made("A.lith"), b = made("B.lith");
    // Names may hold line breaks and bytes that are not UTF-8.
    const fs::path odd = made("Odd\nname \xff.lith");
    recent.noteProject(a);
    recent.noteProject(b);
    recent.noteProject(odd);
    recent.noteProject(a);
    EXPECT_EQ(recent.urls(), (std::vector<fs::path>{a, odd, b}));
    EXPECT_EQ(RecentProjects(settings).urls(), recent.urls()) << "kept in the settings";

    notices = 0;
    recent.reload();
    recent.reload();
    EXPECT_EQ(notices, 0) << "an unchanged list tells nobody";

    fs::remove_all(b);
    recent.reload();
    EXPECT_EQ(recent.urls(), (std::vector<fs::path>{a, odd}));
    EXPECT_EQ(notices, 1);

    recent.clear();
    EXPECT_TRUE(recent.urls().empty());
    EXPECT_TRUE(RecentProjects(settings).urls().empty());
}

TEST_F(RecentTest, KeepsTheLatestTen)
{
    RecentProjects recent(settings);
    for (int i = 0; i < 12; ++i) recent.noteProject(made(std::string("P").append(std::to_string(i)).append(".lith")));
    ASSERT_EQ(recent.urls().size(), RecentProjects::maximumCount);
    EXPECT_EQ(recent.urls().front(), folder / "P11.lith");
    EXPECT_EQ(recent.urls().back(), folder / "P2.lith");
}

} // namespace
} // namespace lv
