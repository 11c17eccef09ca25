// A process saving a package is killed at random moments: the package at the
// target name is always one of the two complete packages it was saving, byte
// for byte, and loads.

#include "PackageTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <thread>

extern char** environ;

namespace lv {
namespace {

using namespace test;

// Every file of a package by its path inside it.
std::map<std::string, std::vector<uint8_t>> contents(const fs::path& package)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(package))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), package).string()] = readFile(entry.path());
    return files;
}

ProjectSnapshot biggerSnapshot(uint32_t seed)
{
    ProjectSnapshot snapshot = baseSnapshot(320, 240);
    for (auto& [id, asset] : snapshot.images)
        asset.image = patternImage(asset.image->width(), asset.image->height(), seed++);
    return snapshot;
}

// One line (without its line break) read from a pipe; empty when it closed.
std::string readLine(int fd)
{
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// The saving child (see SaveChild.cpp): loaded once, it forks a saver for each
// run. Ending it closes its input and waits for it.
class SaveChild {
public:
    SaveChild(const fs::path& first, const fs::path& second, const fs::path& target, bool exchange)
    {
        int input[2], output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::string a = first.string(), b = second.string(), t = target.string();
        char noExchange[] = "no-exchange";
        char* argv[] = {const_cast<char*>(LV_SAVE_CHILD), const_cast<char*>(a.c_str()), const_cast<char*>(b.c_str()),
                        const_cast<char*>(t.c_str()), exchange ? nullptr : noExchange, nullptr};
        if (::posix_spawn(&pid_, LV_SAVE_CHILD, &actions, nullptr, argv, environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        commands_ = input[1];
        reports_ = output[0];
    }
    ~SaveChild()
    {
        if (saver_ > 0) ::kill(saver_, SIGKILL);
        if (commands_ >= 0) ::close(commands_);
        if (reports_ >= 0) ::close(reports_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool ready() { return pid_ > 0 && readLine(reports_) == "ready"; }
    // Starts a saver; its process id, or 0.
    pid_t startSaver()
    {
        if (::write(commands_, "s", 1) != 1) return 0;
        saver_ = std::atoi(readLine(reports_).c_str());
        return saver_;
    }
    // How the saver ended (a wait status), once it has.
    std::optional<int> saverEnded()
    {
        const std::string line = readLine(reports_);
        saver_ = 0;
        if (line.empty()) return std::nullopt;
        return std::atoi(line.c_str());
    }

private:
    pid_t pid_ = 0;
    pid_t saver_ = 0;
    int commands_ = -1;
    int reports_ = -1;
};

// Starts a saver `runs` times, killing it at a random moment each time, and
// checks what is at the target name after every kill.
void killSavesAtRandom(int runs, bool exchange)
{
    TemporaryFolder folder;
    const fs::path first = folder / "First.lith", second = folder / "Second.lith", target = folder / "Target.lith";
    ASSERT_TRUE(ProjectStore::write(biggerSnapshot(1), first, std::nullopt));
    ASSERT_TRUE(ProjectStore::write(biggerSnapshot(100), second, std::nullopt));
    const auto firstFiles = contents(first), secondFiles = contents(second);
    ASSERT_NE(firstFiles, secondFiles);
    fs::copy(first, target, fs::copy_options::recursive);

    // Kills fall anywhere in the first few saves of a saver; how long a save
    // takes here and now (on a busy machine, longer) sets the window.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ProjectStore::write(biggerSnapshot(7), folder / "Timing.lith", std::nullopt));
    const auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / 3;
    fs::remove_all(folder / "Timing.lith");
    std::mt19937 random(20240521);
    int64_t window = std::max<int64_t>(3 * oneSave.count(), 1);
    int sawFirst = 0, sawSecond = 0;
    SaveChild child(first, second, target, exchange);
    ASSERT_TRUE(child.ready()) << "the child did not load the packages";
    // A machine that gets busier after the timing above slows the saver more
    // than it saw: while one outcome has not come up, the window moves toward
    // it every 25 runs, for up to four times the runs asked for.
    for (int run = 0; run < runs || ((sawFirst == 0 || sawSecond == 0) && run < 4 * runs); ++run) {
        if (run > 0 && run % 25 == 0) {
            if (sawSecond == 0) window *= 2;
            else if (sawFirst == 0) window = std::max<int64_t>(window / 2, 1);
        }
        std::uniform_int_distribution<int64_t> killAfterMicroseconds(0, window);
        const pid_t saver = child.startSaver();
        ASSERT_GT(saver, 0) << "the child did not start a saver";
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicroseconds(random)));
        ::kill(saver, SIGKILL);
        const auto status = child.saverEnded();
        ASSERT_TRUE(status) << "the child ended";
        ASSERT_TRUE(WIFSIGNALED(*status)) << "the saver stopped by itself: " << WEXITSTATUS(*status);

        if (!exchange && !fs::exists(target)) {
            // Killed between moving the old package aside and moving the new
            // one in: opening the project puts the old one back.
            ASSERT_TRUE(ProjectStore::load(target)) << "run " << run;
        }
        const auto files = contents(target);
        const bool isFirst = files == firstFiles, isSecond = files == secondFiles;
        ASSERT_TRUE(isFirst || isSecond) << "run " << run << ": the package at the target name is neither";
        sawFirst += isFirst;
        sawSecond += isSecond;
    }
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
    EXPECT_TRUE(ProjectStore::load(target));

    // The next save clears what the killed ones left beside the package.
    ASSERT_TRUE(ProjectStore::write(biggerSnapshot(1), target, std::nullopt));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
}

TEST(CrashSafety, AKilledSaveLeavesOneWholePackage) { killSavesAtRandom(200, true); }

TEST(CrashSafety, AKilledSaveLeavesOneWholePackageWithoutNameExchange) { killSavesAtRandom(50, false); }

} // namespace
} // namespace lv
