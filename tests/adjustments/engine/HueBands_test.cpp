// The eyedroppers' band edits and the targeted adjustment's range, on the
// worked examples of the default bands.
#include "adjustments/engine/HueBands.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

TEST(HueBands, SampleAddRemove)
{
    const HueBand reds = HueBand::defaultBand(ColorRange::reds); // (315, 345, 15, 45)
    EXPECT_EQ(recentred(reds, 90), (HueBand{45, 75, 105, 135}));
    EXPECT_EQ(recentred(reds, 30), (HueBand{345, 15, 45, 75}));

    HueBand added = reds;
    include(added, 60);
    EXPECT_EQ(added, (HueBand{315, 345, 60, 90}));
    added = reds;
    include(added, 120);
    EXPECT_EQ(added, (HueBand{315, 345, 120, 150}));
    added = reds;
    include(added, 0); // already full weight
    EXPECT_EQ(added, reds);

    HueBand removed = reds;
    exclude(removed, 0);
    EXPECT_EQ(removed, (HueBand{1, 31, 15, 45}));
    removed = reds;
    exclude(removed, 200); // weight 0 already
    EXPECT_EQ(removed, reds);
}

TEST(HueBands, BestRangePrefersTheEarlierOnATie)
{
    const HueSaturationSettings s = HueSaturationSettings::neutral();
    EXPECT_EQ(bestRange(s, 30), ColorRange::reds);
    EXPECT_EQ(bestRange(s, 31), ColorRange::yellows);
    EXPECT_EQ(bestRange(s, 90), ColorRange::yellows);
    EXPECT_EQ(bestRange(s, 240), ColorRange::blues);
}

} // namespace
} // namespace lv
