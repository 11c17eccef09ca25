/*
 * Checks the plain values of the document model: the pixel budget derived from memory size, the
 * defaults of new layers, and the equality of layers and whole documents. The equality tests are
 * tables in which each case copies a base value, makes one edit and states whether the two should
 * still be equal. Images count by object identity, while an asset's thumbnail, name and raster are
 * left out of the comparison. Document equality builds on layer equality, so what a layer ignores,
 * a document ignores too.
 */
#include "model/CanvasDocument.h"
#include "model/PixelBudget.h"
#include "ModelFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace lv {
namespace {

using test::makeAsset;
using test::makeDocument;
using test::makeImage;
using test::makeLayer;

// A raster handle that is never dereferenced: the model only shares and
// compares it, and equality must ignore it.
std::shared_ptr<const RasterSnapshot> fakeRaster()
{
    // The result uses the aliasing constructor of shared_ptr: it shares ownership of the int but
    // points at it as a RasterSnapshot. When the last copy goes, an int is deleted and no
    // RasterSnapshot destructor runs. The int also keeps the address non-null and distinct while
    // the handle lives.
    auto owner = std::make_shared<int>(0);
    return {owner, reinterpret_cast<const RasterSnapshot*>(owner.get())};
}

TEST(PixelBudget, FollowsThePhysicalMemory)
{
    struct Case { int64_t memory, budget; };
    // The budget is one sixteenth of the memory, rounded down and held between 200 and 800
    // million. 8'589'934'592 / 16 gives 536'870'912 exactly, while 12'799'999'999 / 16 is just
    // under 800 million and drops to 799'999'999. The rows on either side of 3.2 and 12.8 billion
    // pin the points where the limits take over, and the largest int64_t must still end at the
    // upper limit.
    const Case cases[] = {
        {0, 200'000'000},
        {3'199'999'999, 200'000'000},
        {3'200'000'000, 200'000'000},
        {8'589'934'592, 536'870'912},
        {12'799'999'999, 799'999'999},
        {12'800'000'000, 800'000'000},
        {std::numeric_limits<int64_t>::max(), 800'000'000},
    };
    for (const Case& c : cases) EXPECT_EQ(documentPixelBudgetFor(c.memory), c.budget) << c.memory;
    EXPECT_EQ(documentPixelBudget(), documentPixelBudget());
    // The real figure depends on the machine running the test, so only the lower limit and a
    // stable answer can be checked.
    EXPECT_GE(documentPixelBudget(), 200'000'000);
}

TEST(ImageLayer, FromImportedImageSetsEveryDefault)
{
    const ImportedImage asset = makeAsset(640, 480, "Photo");
    const ImageLayer layer = ImageLayer::fromImportedImage(asset, 10, 20);
    EXPECT_FALSE(layer.id.isNil());
    // This has to be an ASSERT, since the next line dereferences the asset.
    ASSERT_TRUE(layer.asset);
    EXPECT_EQ(layer.asset->image, asset.image);
    EXPECT_EQ(layer.transform.origin, (gfx::Point{10, 20}));
    // The layer starts at one unit per pixel, so its size is the pixel size of the image.
    EXPECT_EQ(layer.transform.size, (gfx::Size{640, 480}));
    EXPECT_EQ(layer.transform.rotation, 0);
    EXPECT_FALSE(layer.transform.flipX || layer.transform.flipY);
    EXPECT_EQ(layer.transform.sampling, LayerSampling::high);
    EXPECT_EQ(layer.name, "Photo");
    EXPECT_TRUE(layer.isVisible);
    EXPECT_FALSE(layer.parentID || layer.isGroup || layer.maskSourceID || layer.mask || layer.adjustment ||
                 layer.shape || layer.effects || layer.text);
    EXPECT_EQ(layer.opacity, 1);
    EXPECT_EQ(layer.blendMode, LayerBlendMode::normal);
    // Each call makes a new id, so importing the same asset twice gives two distinct layers.
    EXPECT_NE(ImageLayer::fromImportedImage(asset, 10, 20).id, layer.id);
}

TEST(ImageLayer, BlankHasNoPixelsAndTheRequestedSize)
{
    // The fractional height shows that a layer's size is not rounded to whole pixels.
    const ImageLayer layer = ImageLayer::blank("Layer 1", 800, 600.5);
    EXPECT_FALSE(layer.asset);
    EXPECT_EQ(layer.name, "Layer 1");
    EXPECT_EQ(layer.transform.origin, (gfx::Point{0, 0}));
    EXPECT_EQ(layer.transform.size, (gfx::Size{800, 600.5}));
    EXPECT_EQ(layer.transform.sampling, LayerSampling::high);
    EXPECT_EQ(layer.opacity, 1);
    EXPECT_TRUE(layer.isVisible);
}

TEST(ImageLayer, EqualityGoesByFieldsAndImageIdentity)
{
    // The base needs an asset, a mask, a shape and a text, because the edits below reach into them
    // without checking. The mask starts with no placement, so giving it even the layer's own
    // transform counts as a change.
    ImageLayer base = makeLayer("A");
    base.mask = LayerMask{makeAsset(2, 2, "Layer Mask"), true, std::nullopt, true};
    base.shape = LayerShape{{}, makeImage()};
    base.text = LayerText{{}, makeImage()};

    struct Case { const char* what; std::function<void(ImageLayer&)> change; bool equal; };
    const Case cases[] = {
        {"nothing", [](ImageLayer&) {}, true},
        {"asset thumbnail", [](ImageLayer& l) { l.asset->thumbnail = makeImage(); }, true},
        {"asset name", [](ImageLayer& l) { l.asset->name = "other"; }, true},
        {"asset raster", [](ImageLayer& l) { l.asset->raster = fakeRaster(); }, true},
        {"mask thumbnail", [](ImageLayer& l) { l.mask->asset.thumbnail = makeImage(); }, true},
        {"equal pixels, new image object",
         [](ImageLayer& l) { l.asset->image = makeImage(l.asset->image->width(), l.asset->image->height()); }, false},
        {"asset removed", [](ImageLayer& l) { l.asset.reset(); }, false},
        {"id", [](ImageLayer& l) { l.id = Uuid::random(); }, false},
        {"name", [](ImageLayer& l) { l.name += "B"; }, false},
        {"visibility", [](ImageLayer& l) { l.isVisible = false; }, false},
        {"transform sampling", [](ImageLayer& l) { l.transform.sampling = LayerSampling::nearest; }, false},
        {"parent", [](ImageLayer& l) { l.parentID = Uuid::random(); }, false},
        {"folder", [](ImageLayer& l) { l.isGroup = true; }, false},
        {"opacity", [](ImageLayer& l) { l.opacity = 0.5; }, false},
        {"opacity NaN", [](ImageLayer& l) { l.opacity = std::numeric_limits<double>::quiet_NaN(); }, false},
        {"blend mode", [](ImageLayer& l) { l.blendMode = LayerBlendMode::screen; }, false},
        {"mask image", [](ImageLayer& l) { l.mask->asset.image = makeImage(2, 2); }, false},
        {"mask enabled", [](ImageLayer& l) { l.mask->isEnabled = false; }, false},
        {"mask linked", [](ImageLayer& l) { l.mask->isLinked = false; }, false},
        {"mask placement", [](ImageLayer& l) { l.mask->placement = l.transform; }, false},
        {"mask removed", [](ImageLayer& l) { l.mask.reset(); }, false},
        {"mask source", [](ImageLayer& l) { l.maskSourceID = Uuid::random(); }, false},
        {"adjustment", [](ImageLayer& l) { l.adjustment = LayerAdjustment{}; }, false},
        {"effects", [](ImageLayer& l) { l.effects = LayerEffects{}; }, false},
        {"shape image", [](ImageLayer& l) { l.shape->image = makeImage(); }, false},
        {"text image", [](ImageLayer& l) { l.text->image = makeImage(); }, false},
        {"text removed", [](ImageLayer& l) { l.text.reset(); }, false},
    };
    for (const Case& c : cases) {
        // The edit must reach only the copy. If copy and base shared one asset, the case that
        // swaps in a new image would compare equal and fail.
        ImageLayer changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal) << c.what;
        // Both orders are compared, so an equality that looked at a field from one side only would
        // be caught.
        EXPECT_EQ(base == changed, c.equal) << c.what;
    }
}

TEST(CanvasDocument, EqualityCoversEveryField)
{
    CanvasDocument base = makeDocument({makeLayer("A"), makeLayer("B")});
    // The guide cases edit guides[0], so the base needs one. It also needs two differing layers,
    // or swapping them would change nothing.
    base.guides.push_back({Uuid::random(), CanvasGuide::Axis::horizontal, 10});

    struct Case { const char* what; std::function<void(CanvasDocument&)> change; bool equal; };
    // Layer order is part of the value, and an absent selection is not the same as a default-built
    // one, although neither was drawn by the user.
    const Case cases[] = {
        {"nothing", [](CanvasDocument&) {}, true},
        {"a thumbnail", [](CanvasDocument& d) { d.layers[1].asset->thumbnail = makeImage(); }, true},
        {"id", [](CanvasDocument& d) { d.id = Uuid::random(); }, false},
        {"width", [](CanvasDocument& d) { d.width += 1; }, false},
        {"height", [](CanvasDocument& d) { d.height += 1; }, false},
        {"resolution", [](CanvasDocument& d) { d.resolution = 300; }, false},
        {"layer order", [](CanvasDocument& d) { std::swap(d.layers[0], d.layers[1]); }, false},
        {"one layer fewer", [](CanvasDocument& d) { d.layers.pop_back(); }, false},
        {"a layer's pixels", [](CanvasDocument& d) { d.layers[0].asset->image = makeImage(); }, false},
        {"guide position", [](CanvasDocument& d) { d.guides[0].position = 10.5; }, false},
        {"guide axis", [](CanvasDocument& d) { d.guides[0].axis = CanvasGuide::Axis::vertical; }, false},
        {"selection added", [](CanvasDocument& d) { d.selection = DocumentSelection{}; }, false},
    };
    for (const Case& c : cases) {
        CanvasDocument changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal) << c.what;
    }
}

} // namespace
} // namespace lv
