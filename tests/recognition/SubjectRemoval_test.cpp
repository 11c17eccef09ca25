#include "recognition/SubjectRemoval.h"

#include "Composites.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace lv {
namespace {

using recognition::RecognitionError;

gfx::ImageRef grayImage(int w, int h, const std::function<uint8_t(int, int)>& value)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::gray8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->row(y)[x] = value(x, y);
    return std::move(*bitmap).intoImage();
}

uint8_t at(const gfx::Image& image, int x, int y) { return image.pixels().data[size_t(y) * image.rowBytes() + size_t(x)]; }

int64_t countAtLeast(const gfx::Image& mask, uint8_t level)
{
    int64_t n = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) n += at(mask, x, y) >= level;
    return n;
}

TEST(SubjectMask, CoversAClearObjectAndNothingFarFromIt)
{
    const auto composite = test::makeComposite(320, 240, {{200, 110, 60, 45, 200, 40, 50}});
    const auto mask = SubjectRemoval::findSubjectMask(*composite.image);
    ASSERT_TRUE(mask) << mask.error().message;
    EXPECT_GE(test::intersectionOverUnion(**mask, composite.truth), 0.9);
    // Nothing 12 pixels or more outside the object is taken.
    for (int y = 0; y < 240; y += 2)
        for (int x = 0; x < 320; x += 2) {
            const double dx = (x + 0.5 - 200) / 72, dy = (y + 0.5 - 110) / 57;
            if (dx * dx + dy * dy > 1) {
                ASSERT_LT(at(**mask, x, y), 128) << x << "," << y;
            }
        }
}

TEST(SubjectMask, APictureWithoutAnythingThatStandsOutHasNoSubject)
{
    for (const bool grain : {false, true}) {
        auto bitmap = gfx::Bitmap::make(200, 150, gfx::PixelFormat::rgba8Premultiplied);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint8_t v = uint8_t(120 + (grain ? test::hashNoise(uint32_t(x), uint32_t(y)) % 3 : 0));
                uint8_t* p = bitmap->row(y) + 4 * x;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        const auto mask = SubjectRemoval::findSubjectMask(*std::move(*bitmap).intoImage());
        ASSERT_FALSE(mask);
        EXPECT_EQ(mask.error().code, RecognitionError::Code::noSubject);
        EXPECT_EQ(mask.error().message,
                  "No foreground subject was detected in this layer. Try an image with a more distinct subject.");
    }
}

TEST(SubjectMask, AStopRequestEndsTheSearch)
{
    const auto composite = test::makeComposite(160, 120, {{80, 60, 30, 25, 200, 40, 50}});
    std::stop_source stop;
    stop.request_stop();
    const auto mask = SubjectRemoval::findSubjectMask(*composite.image, stop.get_token());
    ASSERT_FALSE(mask);
    EXPECT_EQ(mask.error().code, RecognitionError::Code::cancelled);
}

TEST(SubjectMaskCache, KeepsOneImageObjectsMaskAndNeverLetsAnOlderRequestEvictANewerOne)
{
    SubjectRemoval::MaskCache cache;
    std::atomic<int> runs = 0;
    const auto white = grayImage(4, 4, [](int, int) { return 255; });
    const SubjectRemoval::Detector detect = [&](const gfx::Image&, std::stop_token) -> SubjectRemoval::MaskResult {
        ++runs;
        return white;
    };
    const auto a = grayImage(4, 4, [](int, int) { return 0; });
    const auto equalToA = grayImage(4, 4, [](int, int) { return 0; });
    ASSERT_TRUE(cache.get(a, detect));
    ASSERT_TRUE(cache.get(a, detect));
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(cache.get(equalToA, detect)); // another object: computed again, and held instead
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(cache.heldImage(), equalToA);

    // A failure is not cached and leaves the entry.
    const SubjectRemoval::Detector failing = [](const gfx::Image&, std::stop_token) -> SubjectRemoval::MaskResult {
        return unexpected(RecognitionError::noSubject());
    };
    EXPECT_FALSE(cache.get(a, failing));
    EXPECT_EQ(cache.heldImage(), equalToA);

    // A slow request for `a` finishes after a later one for `b`: `b` stays.
    const auto b = grayImage(4, 4, [](int, int) { return 9; });
    std::mutex m;
    std::condition_variable cv;
    bool release = false, started = false;
    const SubjectRemoval::Detector slow = [&](const gfx::Image&, std::stop_token) -> SubjectRemoval::MaskResult {
        std::unique_lock hold(m);
        started = true;
        cv.notify_all();
        cv.wait(hold, [&] { return release; });
        return white;
    };
    std::thread first([&] { EXPECT_TRUE(cache.get(a, slow)); });
    {
        std::unique_lock hold(m);
        cv.wait(hold, [&] { return started; });
    }
    ASSERT_TRUE(cache.get(b, detect));
    {
        const std::lock_guard hold(m);
        release = true;
    }
    cv.notify_all();
    first.join();
    EXPECT_EQ(cache.heldImage(), b);
}

TEST(RefineMask, BasicKeepsTheMaskAndAdvancedRefinesByTheSettings)
{
    const auto composite = test::makeComposite(96, 96, {{48, 48, 24, 24, 200, 40, 50}});
    const auto soft = grayImage(96, 96, [](int x, int y) {
        const double d = std::hypot(x + 0.5 - 48, y + 0.5 - 48);
        return uint8_t(std::clamp((26 - d) / 4 * 255, 0.0, 255.0));
    });
    FilterSettings s;
    s.refineEdges = 30;
    s.shiftEdge = 7;
    s.matteContrast = 80;
    const auto basic = SubjectRemoval::refineMask(soft, *composite.image, s, std::nullopt);
    ASSERT_TRUE(basic);
    EXPECT_EQ(*basic, soft); // "Basic" is the mask as found, whatever the rest says

    s.backgroundQuality = BackgroundQuality::advanced;
    s.refineEdges = s.shiftEdge = s.matteContrast = 0;
    const auto plain = SubjectRemoval::refineMask(soft, *composite.image, s, std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_EQ(countAtLeast(**plain, 1), countAtLeast(*soft, 1));

    // The edge shift grows and shrinks the mask monotonically.
    int64_t previous = -1;
    for (const double shift : {-10.0, -4.0, 0.0, 4.0, 10.0}) {
        s.shiftEdge = shift;
        const auto shifted = SubjectRemoval::refineMask(soft, *composite.image, s, std::nullopt);
        ASSERT_TRUE(shifted);
        const int64_t n = countAtLeast(**shifted, 128);
        EXPECT_GT(n, previous) << shift;
        previous = n;
    }

    // Full contrast leaves the edge almost hard.
    s.shiftEdge = 0;
    s.matteContrast = 100;
    const auto hard = SubjectRemoval::refineMask(soft, *composite.image, s, std::nullopt);
    ASSERT_TRUE(hard);
    EXPECT_LE(countAtLeast(**hard, 1) - countAtLeast(**hard, 255), 2 * 160);
}

TEST(RemoveBackground, KeepsTheSubjectAndClearsTheRest)
{
    const auto composite = test::makeComposite(240, 180, {{120, 90, 50, 40, 40, 60, 210}});
    FilterSettings basic;
    const auto cut = SubjectRemoval::removeBackground(composite.image, basic);
    ASSERT_TRUE(cut) << cut.error().message;
    const gfx::PixelView out = (*cut)->pixels(), in = composite.image->pixels();
    EXPECT_EQ(out.data[90 * out.rowBytes + 4 * 120 + 3], 255);
    EXPECT_EQ(out.data[90 * out.rowBytes + 4 * 120], in.data[90 * in.rowBytes + 4 * 120]);
    EXPECT_EQ(out.data[10 * out.rowBytes + 4 * 10 + 3], 0);

    // "Advanced" changes the result only near the subject's edge.
    FilterSettings advanced;
    advanced.backgroundQuality = BackgroundQuality::advanced;
    const auto refined = SubjectRemoval::removeBackground(composite.image, advanced);
    ASSERT_TRUE(refined);
    const gfx::PixelView r = (*refined)->pixels();
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x) {
            const double d = std::hypot((x + 0.5 - 120) / 50, (y + 0.5 - 90) / 40);
            if (std::abs(d - 1) * 45 < 2 * advanced.refineEdges) continue; // the guided filter's reach, twice
            ASSERT_EQ(r.data[size_t(y) * r.rowBytes + size_t(4 * x + 3)], out.data[size_t(y) * out.rowBytes + size_t(4 * x + 3)])
                << x << "," << y;
        }
}

TEST(SubjectMaskForAFilter, IsMultipliedByTheGivenMask)
{
    const auto composite = test::makeComposite(160, 120, {{80, 60, 35, 30, 210, 200, 40}});
    FilterSettings s;
    const auto black = grayImage(160, 120, [](int, int) { return 0; });
    const auto white = grayImage(160, 120, [](int, int) { return 255; });
    const auto none = SubjectRemoval::subjectMask(composite.image, black, s);
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_EQ(countAtLeast(**none, 1), 0);
    const auto whole = SubjectRemoval::subjectMask(composite.image, white, s);
    const auto alone = SubjectRemoval::subjectMask(composite.image, nullptr, s);
    ASSERT_TRUE(whole && alone);
    EXPECT_EQ(std::vector<uint8_t>((*whole)->pixels().data, (*whole)->pixels().data + 160 * 120),
              std::vector<uint8_t>((*alone)->pixels().data, (*alone)->pixels().data + 160 * 120));
}

} // namespace
} // namespace lv
