// Packages kept as fuzzer inputs (tests/fixtures/project): the seeds load,
// and every damaged, hostile or oversized one is refused with an error, never
// a crash or a huge allocation.

#include "PackageTestSupport.h"

#include "project/PackageInput.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace test;

std::vector<fs::path> inputs(const std::string& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(LV_FIXTURES_DIR) / "project" / folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

Expected<ProjectSnapshot, ProjectError> loadInput(const fs::path& input)
{
    TemporaryFolder folder;
    const auto bytes = readFile(input);
    const fs::path package = folder / "Input.lith";
    EXPECT_TRUE(fuzzing::writePackage(bytes, package));
    return ProjectStore::load(package);
}

TEST(MalformedPackages, SeedsLoad)
{
    const auto seeds = inputs("seeds");
    ASSERT_FALSE(seeds.empty());
    for (const fs::path& seed : seeds) {
        const auto loaded = loadInput(seed);
        EXPECT_TRUE(loaded) << seed.filename() << ": " << loaded.error().message();
    }
}

TEST(MalformedPackages, EveryKeptInputIsRefused)
{
    const auto kept = inputs("malformed");
    ASSERT_FALSE(kept.empty());
    for (const fs::path& input : kept) {
        const auto loaded = loadInput(input);
        EXPECT_FALSE(loaded) << input.filename() << " was loaded";
    }
}

} // namespace
} // namespace lv
