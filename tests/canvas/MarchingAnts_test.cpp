// The marching ants: exact outlines when they are simple or seen at one
// device pixel per document pixel or more, coarse levels otherwise, never a
// mask larger than the cap.

#include "canvas/MarchingAnts.h"
#include "support/CanvasDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace lv {
namespace {

// Runs background jobs and hand-backs when the test says so.
struct ManualQueues {
    std::vector<std::function<void()>> background, main;
    // The hooks capture this object's address, so it must not be moved or destroyed while the ants
    // can still call them.
    void attach(MarchingAnts& ants)
    {
        ants.runInBackground = [this](std::function<void()> job) { background.push_back(std::move(job)); };
        ants.runOnMainThread = [this](std::function<void()> job) { main.push_back(std::move(job)); };
    }
    // Alternates between the two queues until both are empty, so work that a job or a hand-back
    // adds is run too.
    void runAll()
    {
        while (!background.empty() || !main.empty()) {
            // The batch is moved out before it runs, because a job may push onto the same vector
            // and invalidate the loop's iterators. The clear() gives the moved-from vector a
            // definite empty state.
            auto jobs = std::move(background);
            background.clear();
            for (auto& job : jobs) job();
            // Taken only after the jobs have run, so the results they have just handed over are
            // delivered in the same round.
            auto results = std::move(main);
            main.clear();
            for (auto& result : results) result();
        }
    }
};

const gfx::Rect document(0, 0, 4000, 3000);

TEST(MarchingAnts, OutlinesOfUpToTwentyThousandElementsAreAlwaysExact)
{
    // The two sizes lie on either side of the limit: 20,000 elements stay exact at a small scale,
    // 20,001 need a level.
    for (size_t elements : {size_t{20'000}, size_t{20'001}}) {
        SCOPED_TRACE(elements);
        MarchingAnts ants;
        ManualQueues queues;
        queues.attach(ants);
        const gfx::Path path = test::makeWobblyOutline(document, elements);
        ASSERT_EQ(path.elements().size(), elements);
        const auto atOne = ants.pathToDraw(&path, 1, document, document);
        ASSERT_TRUE(atOne);
        EXPECT_EQ(*atOne, path) << "one device pixel per document pixel: exact";
        const auto small = ants.pathToDraw(&path, 0.3, document, document);
        if (elements == 20'000) {
            ASSERT_TRUE(small);
            EXPECT_EQ(*small, path);
            // The small outline was answered directly, without a job being started.
            EXPECT_FALSE(ants.isComputing());
        } else {
            EXPECT_FALSE(small) << "nothing until the first level arrives";
            // The step is known as soon as the level is requested, before any job has run: 0.5 is
            // the smallest power of two not below 0.3.
            EXPECT_EQ(ants.levelStep(), 0.5);
            int arrived = 0;
            ants.levelArrived = [&] { ++arrived; };
            queues.runAll();
            EXPECT_EQ(arrived, 1);
            const auto level = ants.pathToDraw(&path, 0.3, document, document);
            ASSERT_TRUE(level);
            EXPECT_LT(level->elements().size(), path.elements().size());
            // The level must span most of the 4000 units of the outline's width, so a simplified
            // fragment would not pass.
            EXPECT_TRUE(level->boundingBox().intersection(path.boundingBox()).width() > 3000);
        }
    }
}

TEST(MarchingAnts, TheStepIsTheSmallestPowerOfTwoNotBelowTheScale)
{
    const gfx::Path path = test::makeWobblyOutline(document, 30'000);
    // 0.6 lies between 0.5 and 1 and so gives 1; 0.2 lies between 0.125 and 0.25 and gives 0.25.
    // For 1e-6 the rule alone would give 2^-19, but the step goes no lower than 2^-12, which is
    // 1/4096.
    const std::vector<std::pair<double, double>> cases = {{0.6, 1}, {0.3, 0.5}, {0.2, 0.25}, {1e-6, std::exp2(-12.0)}};
    for (const auto& [d, step] : cases) {
        SCOPED_TRACE(d);
        MarchingAnts ants;
        ManualQueues queues;
        queues.attach(ants);
        // Called for its side effect of choosing the step. The queued job is left unrun, since the
        // step can be read without it.
        ants.pathToDraw(&path, d, document, document);
        EXPECT_EQ(ants.levelStep(), step);
    }
}

TEST(MarchingAnts, AReplacedOutlineDiscardsTheLevelBeingComputed)
{
    MarchingAnts ants;
    ManualQueues queues;
    queues.attach(ants);
    const gfx::Path first = test::makeWobblyOutline(document, 30'000);
    // Covers x from 100 to 600 only, so a level made from the first outline, which reaches far
    // beyond that, can be told apart by its bounding box.
    const gfx::Path second = test::makeWobblyOutline(gfx::Rect(100, 100, 500, 500), 30'000);
    ants.pathToDraw(&first, 0.3, document, document);
    // The running computation finishes only after the selection changed.
    auto stale = std::move(queues.background);
    queues.background.clear();
    ants.sourceMayHaveChanged();
    ants.pathToDraw(&second, 0.3, document, document);
    // The old jobs run after the second outline was requested, and runAll() then delivers whatever
    // they handed back along with the new result. The stale result must not replace the new one.
    for (auto& job : stale) job();
    queues.runAll();
    const auto level = ants.pathToDraw(&second, 0.3, document, document);
    ASSERT_TRUE(level);
    EXPECT_LE(level->boundingBox().maxX(), 601) << "the level of the second outline, not of the first";
}

TEST(MarchingAnts, AHugeCanvasTracesWithinTheCap)
{
    const gfx::Rect huge(0, 0, 30'000, 30'000);
    const gfx::Path path = test::makeWobblyOutline(huge, 20'001);
    // Calls the tracing function directly with step 1 over the whole canvas: 30,000 × 30,000
    // pixels exceed the cap, and the result is empty.
    EXPECT_FALSE(makeAntsLevelPath(path, huge, 1)) << "a full-size mask of 9e8 pixels is refused";

    MarchingAnts ants;
    ManualQueues queues;
    queues.attach(ants);
    // Zoomed to 0.9 device pixels per document pixel, 2000 × 1500 pixels in view.
    const gfx::Rect visible(10'000, 10'000, 2000, 1500);
    ants.pathToDraw(&path, 0.9, huge, visible);
    ASSERT_TRUE(ants.levelStep());
    // 0.9 rounds up to step 1, the step just refused for the whole canvas. Limited to the view it
    // needs about 2000 × 1500, or 3 million pixels.
    EXPECT_EQ(*ants.levelStep(), 1) << "the part in view keeps the wanted step";
    queues.runAll();
    const auto level = ants.pathToDraw(&path, 0.9, huge, visible);
    ASSERT_TRUE(level);
    EXPECT_TRUE(level->boundingBox().contains(gfx::Rect(10'000, 10'000, 1, 1)));
    // Now the whole canvas is in view, so the scale has to bring the mask under the cap.
    ants.pathToDraw(&path, 0.001, huge, huge);
    ASSERT_TRUE(ants.levelStep());
    // The step shrinks both axes, hence its square in the pixel count. The integer product of 9e8
    // still fits a 32-bit int before the step turns it into a double.
    EXPECT_LE(30'000 * 30'000 * *ants.levelStep() * *ants.levelStep(), antsLevelPixelCap);
}

TEST(MarchingAnts, TheDashMovesOnePointPerTickAndRepeatsEveryEight)
{
    MarchingAnts ants;
    // The phase is read before each advance, giving 0 to 7; the eighth advance wraps it back to 0.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ants.phase(), i);
        ants.advance();
    }
    EXPECT_EQ(ants.phase(), 0);
}

// An outline drawn in place of the selection (pixels being moved or
// transformed) is another object: the ants follow it without a document change.
TEST(MarchingAnts, AnotherOutlineObjectIsDrawnWithoutADocumentChange)
{
    // No queues are attached: outlines this simple are returned exactly and at once, so no job is
    // needed.
    MarchingAnts ants;
    gfx::Path first, second;
    first.addRect(gfx::Rect(10, 10, 20, 20));
    second.addRect(gfx::Rect(40, 40, 20, 20));
    ASSERT_EQ(ants.pathToDraw(&first, 1, document, document)->boundingBox(), first.boundingBox());
    EXPECT_EQ(ants.pathToDraw(&second, 1, document, document)->boundingBox(), second.boundingBox());
    // Going back to the first object must switch as well, with no sourceMayHaveChanged() in
    // between.
    EXPECT_EQ(ants.pathToDraw(&first, 1, document, document)->boundingBox(), first.boundingBox());
}

} // namespace
} // namespace lv
