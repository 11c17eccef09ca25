// Adjustment layers tuned in the filter panel: their edit is a filter edit of
// the layer's kind on the picture under it; every change shows on the layer
// itself (no pixel preview), a whole drag is one undo step, Cancel leaves no
// trace.
#include "FilterTestSession.h"

#include "adjustments/AdjustmentLayerCommands.h"

namespace lv::test {
namespace {

class AdjustmentsInTheFilterPanel : public FilterTest {
protected:
    AdjustmentState& adjustments() { return adjustmentState(session); }
    bool prepared()
    {
        return runUntil([&] { return !adjustments().adjustmentEditingID.get() || adjustments().adjustmentOriginal.get(); });
    }
    const LayerAdjustment& layerAdjustment() { return *layers().back().adjustment; }
};

TEST_F(AdjustmentsInTheFilterPanel, ADragIsOneUndoStepShownOnTheLayer)
{
    openWith({variedLayer("Pixels")});
    addAdjustmentLayer(session, AdjustmentKind::gaussianBlur);
    ASSERT_TRUE(prepared());
    ASSERT_TRUE(edit());
    EXPECT_EQ(edit()->kind, FilterKind::gaussianBlur);
    EXPECT_EQ(edit()->settings.radius, defaultBlurRadius);
    EXPECT_FALSE(edit()->previewTask); // the layer shows the change, not a pixel preview

    const size_t steps = undoNames().size();
    FilterSettings s = edit()->settings;
    for (int i = 1; i <= 50; ++i) {
        s.radius = i;
        updateFilterSettings(session, s, true);
        EXPECT_EQ(layerAdjustment().blurRadius, double(i));
    }
    EXPECT_FALSE(edit()->previewTask);
    updateFilterSettings(session, s, false); // preview off: the layer shows its old settings
    EXPECT_EQ(layerAdjustment().blurRadius, std::nullopt);
    updateFilterSettings(session, s, true);
    ASSERT_TRUE(applied());
    EXPECT_EQ(layerAdjustment().blurRadius, 50);
    EXPECT_EQ(undoNames().size(), steps + 1);
    EXPECT_EQ(undoNames().back(), "Edit Gaussian Blur Adjustment");
    EXPECT_FALSE(adjustments().adjustmentEditingID.get());
}

// The layer shows every change itself, so the edit never renders its working
// image: neither opening a blur layer nor dragging its radius or distance up
// may copy the picture into a larger one, on the main thread or elsewhere.
TEST_F(AdjustmentsInTheFilterPanel, ABlurLayersEditNeverGrowsItsWorkingImage)
{
    struct Case {
        AdjustmentKind kind;
        void (*enlarge)(FilterSettings&);
    };
    const Case cases[] = {
        {AdjustmentKind::gaussianBlur, [](FilterSettings& s) { s.radius = 60; }},
        {AdjustmentKind::motionBlur, [](FilterSettings& s) { s.distance = 400; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)));
        openWith({variedLayer("Pixels")});
        addAdjustmentLayer(session, c.kind);
        ASSERT_TRUE(prepared());
        ASSERT_TRUE(edit());
        const auto untouched = [&] {
            EXPECT_FALSE(edit()->grownImage);
            EXPECT_FALSE(edit()->reserve);
            EXPECT_FALSE(edit()->growTask);
            EXPECT_EQ(edit()->grownMargin, 0);
        };
        untouched();
        FilterSettings s = edit()->settings;
        c.enlarge(s);
        updateFilterSettings(session, s, true);
        untouched();
        settle();
        untouched();
        ASSERT_TRUE(applied());
        const LayerAdjustment& kept = layerAdjustment();
        EXPECT_EQ(c.kind == AdjustmentKind::gaussianBlur ? kept.blurRadius : kept.motionDistance,
                  c.kind == AdjustmentKind::gaussianBlur ? 60.0 : 400.0);
    }
}

TEST_F(AdjustmentsInTheFilterPanel, CancelPutsTheOldSettingsBackWithoutAStep)
{
    openWith({variedLayer("Pixels")});
    addAdjustmentLayer(session, AdjustmentKind::colorBalance);
    ASSERT_TRUE(prepared());
    ASSERT_TRUE(edit());
    EXPECT_EQ(edit()->kind, FilterKind::colorBalance);
    const LayerAdjustment original = layerAdjustment();
    const size_t steps = undoNames().size();
    FilterSettings s = edit()->settings;
    s.colorBalance.midCyanRed = 40;
    updateFilterSettings(session, s, true);
    EXPECT_EQ(layerAdjustment().colorBalanceSettings->midCyanRed, 40);
    cancelFilterEdit(session);
    EXPECT_FALSE(edit());
    EXPECT_EQ(layerAdjustment(), original);
    EXPECT_EQ(undoNames().size(), steps);
    EXPECT_TRUE(session.canEditDocument());
}

TEST_F(AdjustmentsInTheFilterPanel, TheNoiseSeedStaysTheLayersOwn)
{
    openWith({variedLayer("Pixels")});
    addAdjustmentLayer(session, AdjustmentKind::addNoise);
    ASSERT_TRUE(prepared());
    ASSERT_TRUE(edit());
    const auto seed = layerAdjustment().noiseSeed;
    FilterSettings s = edit()->settings;
    s.amount = 77;
    s.monochromatic = true;
    updateFilterSettings(session, s, true);
    ASSERT_TRUE(applied());
    EXPECT_EQ(layerAdjustment().noiseAmount, 77);
    EXPECT_EQ(layerAdjustment().noiseMonochromatic, true);
    EXPECT_EQ(layerAdjustment().noiseSeed, seed);
}

} // namespace
} // namespace lv::test
