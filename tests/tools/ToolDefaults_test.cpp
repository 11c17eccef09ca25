/*
 * Checks how tool settings pass between a settings store, the values readToolDefaults makes of it
 * and the state of an EditorSession. The first test feeds hand-written strings to the reader. The
 * second lets a session's setters write a settings file, then reads it back both directly and
 * through a new session. The last one shows that the standard store keeps nothing during a test
 * run.
 */
#include "guides/GuideState.h"
#include "support/SessionFixtures.h"
#include "tools/ToolDefaults.h"
#include "transform/TransformState.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lv {
namespace {

using test::RecordingSettingsStore;

ToolDefaults readFrom(std::map<std::string, std::string, std::less<>> values)
{
    RecordingSettingsStore store;
    store.values = std::move(values);
    return readToolDefaults(store);
}

TEST(ToolDefaults, StoredValuesAreNormalisedWhenRead)
{
    struct GridCase {
        const char* spacing;
        const char* subdivisions;
        int64_t expectedSpacing, expectedSubdivisions;
    };
    // Spacing is held to 2...4096 first, then subdivisions to 1...64 and to no more than the
    // spacing: "1" with "8" becomes spacing 2, which leaves 2 subdivisions, and "40" with "100"
    // gives 40.
    const std::vector<GridCase> grids = {
        {"1", "8", 2, 2},        {"10000", "8", 4096, 8}, {"-5", "8", 2, 2},     {"64", "0", 64, 1},
        {"64", "1", 64, 1},      {"64", "100", 64, 64},   {"8", "12", 8, 8},     {"40", "100", 40, 40},
    };
    for (const GridCase& c : grids) {
        SCOPED_TRACE(testing::Message() << c.spacing << "/" << c.subdivisions);
        const ToolDefaults d = readFrom({{"tool.gridSpacing", c.spacing}, {"tool.gridSubdivisions", c.subdivisions}});
        EXPECT_EQ(d.layoutGrid, (LayoutGrid{c.expectedSpacing, c.expectedSubdivisions}));
    }

    EXPECT_EQ(readFrom({{"tool.gridColor", "light blue"}}).gridAppearance.preset, GridAppearance::Preset::lightGray);
    EXPECT_EQ(readFrom({{"tool.gridColor", "Custom"}}).gridAppearance.preset, GridAppearance::Preset::custom);
    // Three digits are doubled, so F00 reads as FF0000; text that is not hexadecimal gives the
    // grey of 0.7.
    EXPECT_EQ(readFrom({{"tool.gridCustomColor", "#F00"}}).gridAppearance.customColor, (PaletteColor{1, 0, 0}));
    EXPECT_EQ(readFrom({{"tool.gridCustomColor", "XYZ"}}).gridAppearance.customColor, (PaletteColor{0.7, 0.7, 0.7}));
    EXPECT_EQ(readFrom({{"tool.gridStyle", "Dashed"}}).gridAppearance.style, GridAppearance::Style::lines);
    EXPECT_EQ(readFrom({{"tool.gridOpacity", "250"}}).gridAppearance.opacity, 250) << "not clamped";
    EXPECT_FALSE(readFrom({{"tool.grid", "yes"}}).showsGrid) << "a string is no Boolean";
    EXPECT_EQ(readFrom({}), ToolDefaults{});
}

TEST(ToolDefaults, KeysRoundTripThroughASettingsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("tools.ini").toStdString();

    ToolDefaults written;
    {
        // Declared before the session, which holds its address. The block ends both before the
        // file is read back.
        ManualScheduler clock;
        EditorSession session({&clock, settingsFile(path)});
        setTransformAutoSelect(session, true);
        setShowsTransformControls(session, false);
        setShowsPixelGrid(session, false);
        setShowsGrid(session, true);
        setLayoutGrid(session, {100, 5});
        setGridAppearance(session, {GridAppearance::Preset::magenta, {0.2, 0.4, 0.6}, GridAppearance::Style::dots, 70});
        setShowsGuides(session, false);
        setShowsRulers(session, true);
        setSnapEnabled(session, false);
        setSnapToGuides(session, false);
        setSnapToGrid(session, true);
        setSnapToLayers(session, false);
        setSnapToDocumentBounds(session, false);
        setLocksGuides(session, true);
        // An aggregate without field names: its values must keep the order of the fields, which is
        // that of the setters above.
        written = {true, false, false, true, {100, 5}, {GridAppearance::Preset::magenta, {0.2, 0.4, 0.6}, GridAppearance::Style::dots, 70},
                   false, true, false, false, true, false, false, true};
    }
    ManualScheduler clock;
    EditorSession reopened({&clock, settingsFile(path)});
    ToolDefaults read = readToolDefaults(*settingsFile(path));
    // The custom colour travels as six hexadecimal digits.
    EXPECT_EQ(read.gridAppearance.customColor.hexString(), "336699");
    // Eight bits a channel need not give back the exact doubles, so the colour is taken out of the
    // comparison of the whole.
    read.gridAppearance.customColor = written.gridAppearance.customColor;
    EXPECT_EQ(read, written);
    // The new session must also have put the stored values into its own state.
    EXPECT_TRUE(guideState(reopened).showsGrid.get());
    EXPECT_EQ(guideState(reopened).layoutGrid.get(), (LayoutGrid{100, 5}));
    EXPECT_TRUE(guideState(reopened).locksGuides.get());
}

TEST(ToolDefaults, TheStandardStoreIsInertWhileTestsRun)
{
    ASSERT_TRUE(isRunningTests()) << "every test executable marks itself as a test run";
    auto store = standardSettingsStore();
    store->writeBool("tool.grid", true);
    EXPECT_FALSE(store->readBool("tool.grid"));
    EditorSession session;
    EXPECT_FALSE(guideState(session).showsGrid.get());
}

} // namespace
} // namespace lv
