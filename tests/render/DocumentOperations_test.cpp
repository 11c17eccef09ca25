// Baking live masks, merging layers and sampling a pixel: each takes its
// picture from the document drawing and fails rather than change the
// document with a wrong picture.
#include "RenderTestPictures.h"

#include "render/DocumentSampling.h"
#include "render/LayerMerging.h"
#include "render/LiveMaskBaking.h"

namespace lv::test {
namespace {

constexpr int W = 32, H = 24;

ImageLayer blur()
{
    ImageLayer layer = ImageLayer::blank("Blur", 1, 1);
    layer.adjustment = LayerAdjustment{};
    layer.adjustment->kind = AdjustmentKind::motionBlur;
    layer.adjustment->motionDistance = -1; // out of range: a picture that fails
    return layer;
}

// A baked layer drawn where it stands, without its link, looks as it did
// with it: turned and mirrored targets keep their own frame; the source
// clips by its coverage (opacity inside its folder included, hidden or not).
TEST(LiveMaskBaking, BakedLayerLooksAsBefore)
{
    ImageLayer folder = folderLayer();
    folder.transform.size = {W, H};
    folder.opacity = 0.5;
    Pixels even(20, 16); // one colour and alpha, so that only its edges meet resampling
    for (size_t i = 0; i < even.bytes.size(); i += 4) even.bytes[i] = 90, even.bytes[i + 3] = 200;
    ImageLayer source = pixelLayer(even, 4, 2);
    source.parentID = folder.id;
    source.opacity = 0.5;
    source.isVisible = false;
    source.blendMode = LayerBlendMode::difference;
    ImageLayer target = pixelLayer(gradient(18, 12, 2, true), 6, 5);
    target.transform.rotation = 30;
    target.transform.flipX = true;
    target.transform.sampling = LayerSampling::nearest;
    target.maskSourceID = source.id;
    const CanvasDocument linked = document(W, H, {folder, source, target});

    const auto baked = bakedLayerAsset(linked, target.id);
    ASSERT_TRUE(baked && *baked);
    EXPECT_EQ((*baked)->image->width(), 18);
    EXPECT_EQ((*baked)->name, target.asset->name);
    CanvasDocument unlinked = linked;
    unlinked.layers[2].maskSourceID.reset();
    unlinked.layers[2].asset = **baked;
    // Baking resamples the source's edge into the target's frame: pixels within
    // two of the source's edges are left out.
    Pixels ours = flatten(unlinked), theirs = flatten(linked);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (std::abs(x - 4) < 2 || std::abs(x - 24) < 2 || std::abs(y - 2) < 2 || std::abs(y - 18) < 2)
                std::fill(ours.at(x, y), ours.at(x, y) + 4, 0), std::fill(theirs.at(x, y), theirs.at(x, y) + 4, 0);
    EXPECT_TRUE(near(ours, theirs, 1, "baked-looks-as-before"));

    const auto plain = bakedLayerAsset(document(W, H, {pixelLayer(gradient(8, 8, 3))}), Uuid::random());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(*plain); // no such layer: nothing to bake, the caller only drops the link
}

// Coverage that cannot be rendered is an error, not a transparent layer, so
// Bake and Delete deletes nothing.
TEST(LiveMaskBaking, LoopOfSourcesIsAnError)
{
    ImageLayer a = pixelLayer(gradient(8, 8, 4)), b = pixelLayer(gradient(8, 8, 5));
    a.maskSourceID = b.id;
    b.maskSourceID = a.id;
    const auto baked = bakedLayerAsset(document(8, 8, {a, b}), a.id);
    ASSERT_FALSE(baked);
    EXPECT_EQ(baked.error().message, gfx::renderFailedMessage);
}

TEST(LayerMerging, MergeDownBakesModeAndOpacity)
{
    ImageLayer lower = pixelLayer(gradient(W, H, 6, true), 0, 0, "Lower");
    ImageLayer upper = pixelLayer(gradient(W, H, 7), 0, 0, "Upper");
    upper.blendMode = LayerBlendMode::multiply;
    upper.opacity = 0.5;
    ImageLayer above = pixelLayer(gradient(4, 4, 8), 0, 0, "Above");
    above.maskSourceID = upper.id; // takes its live mask from a merged layer
    const CanvasDocument doc = document(W, H, {lower, upper, above});
    const auto plan = mergePlan(doc, upper.id, {upper.id});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->action, "Merge Down");
    const auto merged = mergeLayers(doc, *plan);
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->layers.size(), 2u);
    const ImageLayer& result = merged->layers[0];
    EXPECT_EQ(result.id, merged->mergedID);
    EXPECT_EQ(result.name, "Lower");
    EXPECT_EQ(result.blendMode, LayerBlendMode::normal);
    EXPECT_EQ(result.opacity, 1);
    EXPECT_EQ(merged->layers[1].maskSourceID, merged->mergedID);
    EXPECT_TRUE(near(Pixels(*result.asset->image), flatten(document(W, H, {lower, upper})), 0, "merge-down"));
}

// Merge Layers lifts the merged layers out of folders outside the merge; a
// layer such a folder hid stays hidden.
TEST(LayerMerging, LayersHiddenByAFolderStayHidden)
{
    ImageLayer folder = folderLayer();
    folder.isVisible = false;
    ImageLayer hiddenInside = pixelLayer(gradient(W, H, 9, true), 0, 0, "Inside");
    hiddenInside.parentID = folder.id;
    ImageLayer visible = pixelLayer(gradient(10, 10, 10), 3, 3, "Visible");
    const CanvasDocument doc = document(W, H, {folder, hiddenInside, visible});
    const auto plan = mergePlan(doc, visible.id, {visible.id, hiddenInside.id});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->action, "Merge Layers");
    const auto merged = mergeLayers(doc, *plan);
    ASSERT_TRUE(merged);
    const ImageLayer& result = *findLayer(merged->layers, merged->mergedID);
    EXPECT_EQ(result.transform.size.width, 10); // cropped to the visible layer alone
    EXPECT_EQ(result.transform.origin.x, 3);
}

TEST(LayerMerging, AMergeThatCannotBeDrawnChangesNothing)
{
    ImageLayer lower = pixelLayer(gradient(W, H, 11, true)), blurred = blur();
    ImageLayer folder = folderLayer();
    lower.parentID = blurred.parentID = folder.id;
    const CanvasDocument doc = document(W, H, {folder, lower, blurred});
    const auto plan = mergePlan(doc, folder.id, {folder.id});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->action, "Merge Group");
    const auto merged = mergeLayers(doc, *plan);
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error().code, MergeError::Code::render);
}

TEST(LayerMerging, NothingToMerge)
{
    ImageLayer folder = folderLayer(), nested = folderLayer(), bottom = pixelLayer(gradient(4, 4, 12));
    nested.parentID = folder.id;
    ImageLayer onFolder = pixelLayer(gradient(4, 4, 13));
    const CanvasDocument doc = document(8, 8, {bottom, folder, nested, onFolder});
    EXPECT_FALSE(mergePlan(doc, bottom.id, {bottom.id}));      // the lowest layer
    EXPECT_FALSE(mergePlan(doc, onFolder.id, {onFolder.id}));  // a folder below
    EXPECT_FALSE(mergePlan(doc, folder.id, {folder.id}));      // folders only inside
}

TEST(DocumentSampling, PixelAsTheUserSeesIt)
{
    ImageLayer invert = ImageLayer::blank("Invert", 1, 1);
    invert.adjustment = LayerAdjustment{};
    invert.adjustment->kind = AdjustmentKind::invert;
    const CanvasDocument doc = document(W, H, {pixelLayer(gradient(W, H, 14)), invert});
    const Pixels flat = flatten(doc);
    for (auto [x, y] : {std::pair{0, 0}, {10, 7}, {31, 23}}) {
        const auto pixel = sampleDocumentPixel(doc, x, y);
        ASSERT_TRUE(pixel);
        for (int c = 0; c < 4; ++c) EXPECT_EQ((*pixel)[c], flat.at(x, y)[c]) << x << "," << y;
    }
    EXPECT_FALSE(sampleDocumentPixel(doc, -1, 0));
    EXPECT_FALSE(sampleDocumentPixel(doc, W, 0));
    // Under blurs, the pixel is drawn with the neighbours they read.
    ImageLayer motion = ImageLayer::blank("Motion", 1, 1), gaussian = motion;
    motion.adjustment = LayerAdjustment{};
    motion.adjustment->kind = AdjustmentKind::motionBlur;
    motion.adjustment->motionDistance = 12;
    motion.adjustment->motionAngle = -30;
    gaussian.adjustment = LayerAdjustment{};
    gaussian.adjustment->kind = AdjustmentKind::gaussianBlur;
    gaussian.adjustment->blurRadius = 2;
    for (const ImageLayer& blurLayer : {motion, gaussian}) {
        const CanvasDocument blurred = document(W, H, {pixelLayer(gradient(W, H, 16, true)), blurLayer});
        const Pixels blurredFlat = flatten(blurred);
        for (auto [x, y] : {std::pair{0, 0}, {16, 12}, {30, 20}}) {
            const auto pixel = sampleDocumentPixel(blurred, x, y);
            ASSERT_TRUE(pixel);
            for (int c = 0; c < 4; ++c) EXPECT_NEAR((*pixel)[c], blurredFlat.at(x, y)[c], 1) << blurLayer.name << " " << x << "," << y;
        }
    }
    EXPECT_FALSE(sampleDocumentPixel(document(W, H, {pixelLayer(gradient(W, H, 15)), blur()}), 3, 3));
}

} // namespace
} // namespace lv::test
