// The Levels and Hue/Saturation dialogs on a headless session: when they may
// open, previews one at a time with the newest change pending, the commit as
// one named step that keeps the layer's place, appearance and effects, and
// the cases that close without a change.
#include "adjustments/DialogEdits.h"
#include "adjustments/AdjustmentTestSession.h"
#include "model/SelectionClipRaster.h"

namespace lv::test {
namespace {

class DialogEdits : public LayerCommandTest {
protected:
    void TearDown() override { settleBackgroundWork(); }
    AdjustmentState& state() { return adjustmentState(session); }
    bool committed() { return runUntil([&] { return !session.busy.isProjectBusy.get(); }); }
};

LevelsSettings darker()
{
    LevelsSettings s;
    s.ranges[0].outputWhite = 100;
    return s;
}

TEST_F(DialogEdits, WhenAnAdjustmentMayStart)
{
    ImageLayer hiddenFolder = folderLayer("Hidden folder");
    hiddenFolder.isVisible = false;
    ImageLayer inside = solidLayer("Inside", {1, 2, 3, 255});
    inside.parentID = hiddenFolder.id;
    ImageLayer hidden = solidLayer("Hidden", {1, 2, 3, 255});
    hidden.isVisible = false;
    ImageLayer empty = ImageLayer::blank("Empty", 100, 80);
    open({solidLayer("A", {1, 2, 3, 255}), solidLayer("B", {1, 2, 3, 255}), hiddenFolder, inside, hidden, empty,
          folderLayer("Folder")});
    struct Case {
        std::vector<std::string> selected;
        bool allowsEmpty;
        bool expected;
    };
    const Case cases[] = {
        {{"A"}, false, true},          {{"A", "B"}, false, false}, {{"Folder"}, false, false},
        {{"Hidden"}, false, false},    {{"Inside"}, false, false}, {{"Empty"}, false, false},
        {{"Empty"}, true, true},       {{}, false, false},
    };
    for (const Case& c : cases) {
        select(c.selected);
        EXPECT_EQ(canAdjustActiveLayer(session, c.allowsEmpty), c.expected) << (c.selected.empty() ? "" : c.selected[0]);
    }
    select({"A"});
    session.setIsMaskSelected(true);
    EXPECT_FALSE(canAdjustActiveLayer(session, false));
    session.setIsMaskSelected(false);

    // Only an open Hue/Saturation dialog lets it through; beginning a second one does nothing.
    beginHueSaturation(session);
    const auto edit = state().hueSaturation.get();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(canAdjustActiveLayer(session, false));
    beginHueSaturation(session);
    EXPECT_EQ(state().hueSaturation.get(), edit);
    beginLevels(session);
    EXPECT_FALSE(state().levels.get());
    cancelHueSaturation(session);
    beginLevels(session);
    ASSERT_TRUE(state().levels.get());
    EXPECT_FALSE(canAdjustActiveLayer(session, false));
    cancelLevels(session);

    // A selection whose outline is empty.
    session.updateDocument([](CanvasDocument& d) { d.selection = DocumentSelection{}; });
    EXPECT_FALSE(canAdjustActiveLayer(session, false));
}

TEST_F(DialogEdits, PreviewSourcesAreAtMost8000PixelsLong)
{
    struct Case {
        int w, h, pw, ph;
    };
    for (const Case& c : {Case{8311, 100, 7999, 96}, Case{24001, 1, 8000, 1}, Case{8000, 100, 8000, 100}}) {
        const ImageLayer layer = solidLayer("L", {10, 20, 30, 255}, c.w, c.h);
        auto levels = makeLevelsEdit(layer, std::nullopt);
        auto hue = makeHueSaturationEdit(layer, std::nullopt);
        ASSERT_TRUE(levels && hue);
        EXPECT_EQ((*levels)->previewSource->width(), c.pw);
        EXPECT_EQ((*levels)->previewSource->height(), c.ph);
        EXPECT_EQ((*hue)->previewSource->width(), c.pw);
        if (c.pw == c.w) {
            EXPECT_EQ((*levels)->previewSource, layer.asset->image); // the very image
        }
        // The reduced copy covers the same document area.
        EXPECT_NEAR((*levels)->previewMapping.a * c.pw, (*levels)->mapping.a * c.w, 1e-6);
    }
}

TEST_F(DialogEdits, LevelsCommitIsOneStepThatKeepsTheLayersPlace)
{
    ImageLayer folder = folderLayer("Folder");
    ImageLayer target = solidLayer("Target", {200, 100, 50, 255}, 20, 10, 5, 5);
    target.parentID = folder.id;
    target.opacity = 0.5;
    target.effects = LayerEffects{};
    open({solidLayer("Under", {0, 0, 0, 255}), folder, target});
    select({"Target"});
    beginLevels(session);
    ASSERT_TRUE(state().levels.get());
    for (int v = 0; v < 50; ++v) updateLevels(session, LevelsChannel::rgb, darker().ranges, true);
    ASSERT_TRUE(runUntil([&] { return state().levels.get()->preparedPreview != nullptr && !state().levels.get()->previewTask; }));
    ASSERT_TRUE(levelsPreview(session));
    EXPECT_EQ(levelsPreview(session)->layerID, id("Target"));
    updateLevels(session, LevelsChannel::rgb, darker().ranges, false); // preview off: the layer as it is
    EXPECT_FALSE(levelsPreview(session));
    EXPECT_TRUE(undoNames().empty());
    commitLevels(session);
    commitLevels(session); // a second OK while committing does nothing
    ASSERT_TRUE(committed());
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Levels"}));
    EXPECT_FALSE(state().levels.get());
    const ImageLayer& after = layer("Target");
    EXPECT_EQ(layerNames(), (std::vector<std::string>{"Under", "Folder", "Target"}));
    EXPECT_EQ(after.parentID, folder.id);
    EXPECT_EQ(after.opacity, 0.5);
    EXPECT_TRUE(after.effects);
    EXPECT_EQ(after.transform, target.transform);
    const uint8_t* p = pixelAt(*after.asset->image, 3, 3);
    // 200 · 100/255, 100 · 100/255, 50 · 100/255, rounded.
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{78, 39, 20, 255}));
    undo(session);
    EXPECT_EQ(layer("Target").asset->image, target.asset->image);
}

TEST_F(DialogEdits, IdentityOrAVanishedLayerClosesWithoutAStep)
{
    open({solidLayer("A", {200, 100, 50, 255}), solidLayer("B", {1, 2, 3, 255})});
    select({"A"});
    beginLevels(session);
    updateLevels(session, LevelsChannel::rgb, darker().ranges, true);
    updateLevels(session, LevelsChannel::rgb, LevelsSettings{}.ranges, true); // back to the identity
    EXPECT_FALSE(state().levels.get()->preparedPreview);
    commitLevels(session);
    EXPECT_FALSE(state().levels.get());
    EXPECT_TRUE(undoNames().empty());

    beginHueSaturation(session);
    commitHueSaturation(session); // neutral
    EXPECT_FALSE(state().hueSaturation.get());

    beginHueSaturation(session);
    HueSaturationSettings shifted = HueSaturationSettings::neutral();
    shifted.adjustments.set(ColorRange::master, {120, 0, 0});
    updateHueSaturation(session, shifted, true);
    const gfx::ImageRef before = layer("A").asset->image;
    // The layer's pixels are replaced while the dialog is open.
    session.updateDocument([](CanvasDocument& d) { d.layers[0].asset->image = solidLayer("X", {9, 9, 9, 255}).asset->image; });
    commitHueSaturation(session);
    ASSERT_TRUE(committed());
    EXPECT_FALSE(state().hueSaturation.get());
    EXPECT_TRUE(undoNames().empty());
    EXPECT_NE(layer("A").asset->image, before);
}

TEST_F(DialogEdits, ChangesDuringAPreviewCollapseIntoOnePendingJob)
{
    open({solidLayer("A", {200, 100, 50, 255}, 400, 400)});
    select({"A"});
    beginHueSaturation(session);
    HueSaturationSettings s = HueSaturationSettings::neutral();
    for (int hue = 1; hue <= 3; ++hue) {
        s.adjustments.set(ColorRange::master, {double(hue * 40), 0, 0});
        updateHueSaturation(session, s, true);
    }
    // One job runs, the last change waits alone.
    EXPECT_TRUE(state().hueSaturationTask);
    ASSERT_TRUE(state().hueSaturationPending);
    EXPECT_EQ(state().hueSaturationPending->settings, s);
    ASSERT_TRUE(runUntil([&] { return !state().hueSaturationTask && !state().hueSaturationPending; }));
    const auto expected = render(HueSaturationJob{layer("A").asset->image, s, std::nullopt, {}});
    ASSERT_TRUE(expected);
    EXPECT_EQ(std::vector<int>(pixelAt(*state().hueSaturation.get()->preparedPreview, 0, 0),
                               pixelAt(*state().hueSaturation.get()->preparedPreview, 0, 0) + 4),
              std::vector<int>(pixelAt(**expected, 0, 0), pixelAt(**expected, 0, 0) + 4));

    // Back to neutral while a job runs: cleared at once, the late image never shown.
    s.adjustments.set(ColorRange::master, {10, 0, 0});
    updateHueSaturation(session, s, true);
    updateHueSaturation(session, HueSaturationSettings::neutral(), true);
    EXPECT_FALSE(state().hueSaturation.get()->preparedPreview);
    ASSERT_TRUE(runUntil([&] { return !state().hueSaturationTask; }));
    EXPECT_FALSE(state().hueSaturation.get()->preparedPreview);
    cancelHueSaturation(session);
}

TEST_F(DialogEdits, WithASelectionOnlySelectedPixelsChange)
{
    open({solidLayer("A", {200, 100, 50, 255}, 100, 80)});
    select({"A"});
    DocumentSelection left;
    left.path.addRect({{0, 0}, {50, 80}});
    left.antialiased = false;
    session.updateDocument([&](CanvasDocument& d) { d.selection = left; });
    beginHueSaturation(session);
    HueSaturationSettings s = HueSaturationSettings::neutral();
    s.adjustments.set(ColorRange::master, {0, 0, -100});
    updateHueSaturation(session, s, true);
    commitHueSaturation(session);
    ASSERT_TRUE(committed());
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Hue/Saturation"}));
    const gfx::Image& image = *layer("A").asset->image;
    EXPECT_EQ(std::vector<int>(pixelAt(image, 10, 10), pixelAt(image, 10, 10) + 4), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<int>(pixelAt(image, 90, 10), pixelAt(image, 90, 10) + 4), (std::vector<int>{200, 100, 50, 255}));
}

TEST_F(DialogEdits, HistogramThenAutoAndTheEyedropper)
{
    // Left half levels 20, right half 200 in red; the layer stands at (10, 0).
    ImageLayer layer = solidLayer("A", {20, 40, 60, 255}, 20, 10, 10, 0);
    auto bitmap = gfx::Bitmap::make(20, 10, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = x < 10 ? 20 : 200, p[1] = 40, p[2] = x < 10 ? 60 : 0, p[3] = x == 19 ? 0 : 255;
        }
    layer.asset->image = std::move(*bitmap).intoImage();
    open({layer});
    select({"A"});
    beginLevels(session);
    const auto edit = state().levels.get();
    ASSERT_TRUE(edit);
    autoLevels(session, LevelsAuto::color); // before the histogram: nothing
    EXPECT_TRUE(edit->settings.isIdentity());
    ASSERT_TRUE(runUntil([&] { return edit->histogramReady; }));
    EXPECT_DOUBLE_EQ(edit->histogram[256 + 20], 100);
    EXPECT_DOUBLE_EQ(edit->histogram[256 + 200], 90);

    edit->sampleMode = LevelsSample::black;
    sampleLevelsAt(session, 5, 5); // off the layer
    sampleLevelsAt(session, 29.5, 5); // a transparent pixel
    EXPECT_TRUE(edit->settings.isIdentity());
    sampleLevelsAt(session, 25.5, 5);
    EXPECT_EQ(edit->settings.ranges[1].black, 200);
    EXPECT_EQ(edit->settings.ranges[2].black, 40);
    EXPECT_TRUE(edit->sampleMode); // stays on for further clicks

    edit->settings.channel = LevelsChannel::blue;
    autoLevels(session, LevelsAuto::color);
    EXPECT_FALSE(edit->sampleMode);
    EXPECT_EQ(edit->settings.channel, LevelsChannel::rgb);
    EXPECT_EQ(edit->settings.ranges[1], (LevelRange{20, 1, 200, 0, 255}));
    cancelLevels(session);
}

TEST_F(DialogEdits, HueEyedropperAndTargetedDrag)
{
    // Orange (hue 30), pure green, pure blue and grey side by side.
    open({solidLayer("Orange", {255, 128, 0, 255}, 25, 80, 0, 0), solidLayer("Green", {0, 255, 0, 255}, 25, 80, 25, 0),
          solidLayer("Blue", {0, 0, 255, 255}, 25, 80, 50, 0), solidLayer("Grey", {90, 90, 90, 255}, 25, 80, 75, 0)});
    select({"Orange"});
    beginHueSaturation(session);
    const auto edit = state().hueSaturation.get();
    ASSERT_TRUE(edit);
    state().hueSampleMode.set(HueSampleMode::replace);
    EXPECT_EQ(sampleHueBand(session, 5, 5), CommandOutcome::nothingToDo()); // Master has no band
    HueSaturationSettings reds = edit->settings;
    reds.range = ColorRange::reds;
    updateHueSaturation(session, reds, true);
    EXPECT_EQ(sampleHueBand(session, 5, 5), CommandOutcome::done());
    const HueBand sampled = *edit->settings.bands.find(ColorRange::reds);
    EXPECT_NEAR(sampled.rangeStart, 15, 0.3); // orange is hue 30.1 after rounding to 1/255
    EXPECT_NEAR(sampled.falloffEnd, 75, 0.3);
    EXPECT_EQ(sampleHueBand(session, 80, 5), CommandOutcome::nothingToDo()); // grey has no hue
    EXPECT_EQ(sampleHueBand(session, 500, 5), CommandOutcome::nothingToDo()); // off the canvas
    edit->settings.bands.erase(ColorRange::reds);
    state().hueSampleMode.set(HueSampleMode::add);
    EXPECT_EQ(sampleHueBand(session, 30, 5), CommandOutcome::done());
    EXPECT_EQ(*edit->settings.bands.find(ColorRange::reds), (HueBand{315, 345, 120, 150}));

    EXPECT_FALSE(beginHueTargetDrag(session, 55, 5)); // targeting off
    state().hueTargeting.set(true);
    ASSERT_TRUE(beginHueTargetDrag(session, 55, 5));
    EXPECT_EQ(edit->settings.range, ColorRange::blues);
    updateHueTargetDrag(session, true, 100);
    EXPECT_EQ(edit->settings.adjustments.find(ColorRange::blues)->hue, 50);
    updateHueTargetDrag(session, false, -500);
    EXPECT_EQ(edit->settings.adjustments.find(ColorRange::blues)->saturation, -100);
    EXPECT_EQ(edit->settings.adjustments.find(ColorRange::blues)->hue, 50);

    cancelHueSaturation(session);
    EXPECT_FALSE(state().hueSampleMode.get());
    EXPECT_FALSE(state().hueTargeting.get());
    EXPECT_FALSE(state().hueTargetDrag);
}

} // namespace
} // namespace lv::test
