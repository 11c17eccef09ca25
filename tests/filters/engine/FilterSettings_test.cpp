// The filter catalogue and the sanitising every settings change passes
// through: clamps with the lower bound first, defaults for numbers that are
// not finite, the margins blurs need.
#include "filters/engine/FilterSettings.h"

#include <gtest/gtest.h>

#include <limits>

namespace lv {
namespace {

// Each test builds a FilterSettings, passes it to the function under test and compares the result
// exactly. The first drives single numeric fields from a table, the second fills the nested
// settings together in one object, and the third checks the titles and the margins. Expected
// values are finite, because a NaN never compares equal to itself.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Field {
    const char* name;
    // A pointer to member lets one row both write the field and read it back from the result.
    double FilterSettings::*member;
    double given;
    double sanitised;
};

TEST(FilterSettings, SanitisingClampsAndGivesDefaultsForNumbersThatAreNotFinite)
{
    // An infinity takes the default, not the nearest bound: radius 300 is cut to 250, but radius
    // +inf becomes 1.
    const Field cases[] = {
        {"radius 0", &FilterSettings::radius, 0, 0.1},
        {"radius NaN", &FilterSettings::radius, nan, 1},
        {"radius +inf", &FilterSettings::radius, inf, 1},
        {"radius 300", &FilterSettings::radius, 300, 250},
        {"angle -120", &FilterSettings::angle, -120, -90},
        {"angle -inf", &FilterSettings::angle, -inf, 0},
        {"distance 0.5", &FilterSettings::distance, 0.5, 1},
        {"distance 5000", &FilterSettings::distance, 5000, 2000},
        {"distance NaN", &FilterSettings::distance, nan, 10},
        {"amount 0", &FilterSettings::amount, 0, 0.1},
        {"amount 1000", &FilterSettings::amount, 1000, 400},
        {"roundness -150", &FilterSettings::vignetteRoundness, -150, -100},
        {"roundness NaN", &FilterSettings::vignetteRoundness, nan, 100},
        {"bloom radius 0", &FilterSettings::bloomRadius, 0, 1},
        {"tonal radius 500", &FilterSettings::tonalRadius, 500, 100},
        {"distortion -inf", &FilterSettings::distortion, -inf, 0},
        {"refine edges 50", &FilterSettings::refineEdges, 50, 40},
        {"shift edge -12", &FilterSettings::shiftEdge, -12, -10},
        {"matte contrast NaN", &FilterSettings::matteContrast, nan, 25},
    };
    for (const Field& c : cases) {
        // Fresh defaults for each row, so a failure can only come from the field that row sets.
        FilterSettings s;
        s.*c.member = c.given;
        const FilterSettings once = sanitizedFilterSettings(s);
        EXPECT_EQ(once.*c.member, c.sanitised) << c.name;
        EXPECT_EQ(sanitizedFilterSettings(once), once) << c.name << ": a second pass changes nothing";
    }
}

TEST(FilterSettings, NestedSettingsGoThroughTheirOwnClampsAndTheRestPassesUnchanged)
{
    FilterSettings s;
    s.vignetteColor = {nan, 2, -1};
    // The default belongs to the field: the first NaN becomes 0, the last becomes 1, while 3 is
    // cut to 0.5.
    s.exposure = {nan, 3, nan};
    // In order: NaN takes 25, 40 is cut to 20, -5 is raised to 0, and 7 is in range and stays.
    s.grain = {nan, 40, -5, 7};
    s.gradientMap = {{1.5, nan, 0.5}, {-1, 1, 1}, true};
    s.curves.channels[0] = {{0, -40}, {255, 400}}; // out of range: kept as given
    s.colorBalance.midCyanRed = 250;               // kept; its applier refuses it
    s.dither.levels = 9;
    const FilterSettings t = sanitizedFilterSettings(s);
    EXPECT_EQ(t.vignetteColor, (AdjustmentColor{0, 1, 0}));
    EXPECT_EQ(t.exposure, (ExposureSettings{0, 0.5, 1}));
    EXPECT_EQ(t.grain, (GrainSettings{25, 20, 0, 7}));
    EXPECT_EQ(t.gradientMap, (GradientMapSettings{{1, 0, 0.5}, {0, 1, 1}, true}));
    EXPECT_EQ(t.curves, s.curves);
    EXPECT_EQ(t.colorBalance, s.colorBalance);
    EXPECT_EQ(t.dither.levels, 8);
    // Fails if a default lies outside its own clamp.
    EXPECT_EQ(FilterSettings{}, sanitizedFilterSettings(FilterSettings{}));
}

TEST(FilterSettings, TitlesAreExactAndMarginsFollowTheBlurs)
{
    // A new filter kind has to be counted here too.
    ASSERT_EQ(allFilterKinds.size(), 17u);
    for (FilterKind kind : allFilterKinds) EXPECT_EQ(parseFilterKind(rawValue(kind)), kind);
    EXPECT_EQ(parseFilterKind("Camera Raw Filter"), FilterKind::cameraRaw);
    // A shortened or reworded title gives no kind, not the closest one.
    for (const char* other : {"Bloom/Glow", "gaussian blur", "Camera Raw", "Black and White", ""})
        EXPECT_FALSE(parseFilterKind(other)) << other;
    EXPECT_EQ(rawValue(FilterKind::contentAwareFill), "Content-Aware Fill");

    FilterSettings s;
    s.distance = 2000;
    s.radius = 250;
    s.bloomRadius = 10;
    // Fits half the distance plus 2: 2000 / 2 + 2.
    EXPECT_EQ(requiredMargin(FilterKind::motionBlur, s), 1002);
    // Fits three radii plus 2: 3 * 250 + 2.
    EXPECT_EQ(requiredMargin(FilterKind::gaussianBlur, s), 752);
    // Bloom follows its own radius, 3 * 10 + 2; the blur radius of 250 would give 752.
    EXPECT_EQ(requiredMargin(FilterKind::bloomGlow, s), 32);
    EXPECT_EQ(requiredMargin(FilterKind::vignette, s), 0);
}

} // namespace
} // namespace lv
