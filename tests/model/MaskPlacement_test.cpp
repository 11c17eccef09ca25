#include "model/MaskPlacement.h"

#include "model/FolderMaskClip.h"
#include "support/PictureCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace lv {
namespace {

using gfx::PixelFormat;
using gfx::Rect;

gfx::ImageRef grayImage(int w, int h, const std::function<uint8_t(int, int)>& value)
{
    auto bitmap = gfx::Bitmap::make(w, h, PixelFormat::gray8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->row(y)[x] = value(x, y);
    return std::move(*bitmap).intoImage();
}

LayerMask maskOf(const gfx::ImageRef& image)
{
    auto asset = makeMaskAsset(image);
    EXPECT_TRUE(asset);
    LayerMask mask;
    mask.asset = *asset;
    return mask;
}

LayerTransform box(double x, double y, double w, double h, double rotation = 0, bool fx = false, bool fy = false)
{
    LayerTransform t;
    t.origin = {x, y};
    t.size = {w, h};
    t.rotation = rotation;
    t.flipX = fx;
    t.flipY = fy;
    return t;
}

// A mask placed with every right-angle rotation (written several ways) and
// every mirroring, rendered into the layer's pixel frame, equals the picture
// built pixel by pixel: each output pixel's centre taken into the document by
// the layer's transform, into the mask by the inverse of the placement, read
// there, and the border fill value outside the mask. Exact.
TEST(MaskPlacement, PlacedMaskUnderRotationsAndFlipsEqualsTheReference)
{
    std::mt19937 rng(5);
    const int mw = 40, mh = 30;
    // A white border, so the outside fills white; noise inside.
    const gfx::ImageRef image = grayImage(mw, mh, [&](int x, int y) {
        return x == 0 || y == 0 || x == mw - 1 || y == mh - 1 ? uint8_t(255) : static_cast<uint8_t>(rng());
    });
    const LayerMask mask = maskOf(image);
    const LayerTransform layer = box(10, 20, 80, 60);
    const int W = 80, H = 60;
    for (double rotation : {0.0, 90.0, 180.0, 270.0, -90.0, 450.0})
        for (int flips = 0; flips < 4; ++flips) {
            // Centre (50, 50): the box's corners land on whole pixels either way round.
            const LayerTransform placement = box(30, 35, mw, mh, rotation, flips & 1, flips & 2);
            MaskPlacementCache cache;
            const gfx::ImageRef placed = cache.placedMask(image, placement, layer, W, H, *mask.asset.thumbnail);
            ASSERT_TRUE(placed);
            const auto toMask = placement.affineTransform(mw, mh).inverted();
            const gfx::AffineTransform toDocument = layer.affineTransform(W, H);
            std::vector<uint8_t> expected(W * H);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const gfx::Point m = toMask->apply(toDocument.apply({x + 0.5, y + 0.5}));
                    const bool inside = m.x >= 0 && m.x < mw && m.y >= 0 && m.y < mh;
                    expected[y * W + x] = inside ? image->pixels().row(int(std::floor(m.y)))[int(std::floor(m.x))] : 255;
                }
            EXPECT_TRUE(test::picturesNear(placed->pixels(), gfx::PixelView::gray(expected.data(), W, H, size_t(W)), 0,
                                                "placed-mask-r" + std::to_string(int(rotation)) + "-f" + std::to_string(flips)));
        }
}

// Outside the mask image the mask is white when the border of the image (its
// thumbnail) averages at least 127.5, else black; a one-pixel mask so fills
// the whole layer with its value.
TEST(MaskPlacement, OutsideTheMaskFollowsTheBorderAverage)
{
    struct Case {
        gfx::ImageRef image;
        double fill;
    };
    const Case cases[] = {
        {grayImage(2, 2, [](int x, int) { return x == 0 ? 255 : 0; }), 1.0},                 // exactly 127.5
        {grayImage(3, 3, [](int x, int y) { return x == 1 && y == 1 ? 255 : 127; }), 0.0},   // 127, centre ignored
        {grayImage(4, 1, [](int x, int) { return x < 2 ? 255 : 1; }), 1.0},
        {grayImage(1, 1, [](int, int) { return 0; }), 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(maskBorderFillValue(*c.image), c.fill) << c.image->width() << "x" << c.image->height();

    for (bool reveals : {true, false}) {
        std::optional<LayerMask> uniform = uniformLayerMask(reveals);
        ASSERT_TRUE(uniform);
        uniform->placement = box(30, 30, 5, 5, 33);
        const gfx::ImageRef placed = placedMaskImage(*uniform, box(0, 0, 64, 48), 64, 48);
        ASSERT_TRUE(placed);
        for (int y = 0; y < 48; y += 7)
            for (int x = 0; x < 64; x += 7) ASSERT_EQ(placed->pixels().row(y)[x], reveals ? 255 : 0) << x << "," << y;
    }
}

TEST(MaskPlacement, PlacementAfterTheLayerMoves)
{
    const LayerTransform oldLayer = box(0, 0, 100, 50), newLayer = box(20, 10, 200, 50, 30);
    const LayerTransform own = box(5, 5, 40, 40);
    LayerMask wide = maskOf(grayImage(8, 8, [](int, int) { return 200; }));
    LayerMask onePixel = *uniformLayerMask(true);
    onePixel.placement = own;

    EXPECT_EQ(placementAfterLayerTransform(onePixel, oldLayer, newLayer), std::nullopt);
    wide.isLinked = true;
    EXPECT_EQ(placementAfterLayerTransform(wide, oldLayer, newLayer), std::nullopt);
    wide.placement = own;
    EXPECT_EQ(placementAfterLayerTransform(wide, oldLayer, newLayer), own.followingLayerChange(oldLayer, newLayer));
    wide.isLinked = false;
    wide.placement = std::nullopt;
    EXPECT_EQ(placementAfterLayerTransform(wide, oldLayer, newLayer), oldLayer); // stays where it was
    LayerTransform sameGeometry = newLayer;
    sameGeometry.sampling = LayerSampling::nearest;
    wide.placement = sameGeometry;
    EXPECT_EQ(placementAfterLayerTransform(wide, oldLayer, newLayer), std::nullopt);
}

TEST(MaskPlacement, PlacedImagesAndTheCache)
{
    const gfx::ImageRef image = grayImage(16, 16, [](int x, int y) { return static_cast<uint8_t>(x * 16 + y); });
    LayerMask mask = maskOf(image);
    const LayerTransform layer = box(0, 0, 32, 32);

    mask.isEnabled = false;
    EXPECT_EQ(placedMaskImage(mask, layer, 32, 32), nullptr);
    mask.isEnabled = true;
    EXPECT_EQ(placedMaskImage(mask, layer, 32, 32), image); // no placement: its own image
    LayerTransform sampledOnly = layer;
    sampledOnly.sampling = LayerSampling::nearest;
    mask.placement = sampledOnly;
    EXPECT_EQ(placedMaskImage(mask, layer, 32, 32), image);

    // A longest side reduces the render.
    mask.placement = box(4, 4, 16, 16);
    const gfx::ImageRef small = placedMaskImage(mask, layer, 4096, 2048, 2048);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 2048);
    EXPECT_EQ(small->height(), 1024);

    MaskPlacementCache cache;
    LayerTransform a = box(1, 1, 10, 10), b = a;
    b.sampling = LayerSampling::smooth;
    const gfx::ImageRef first = cache.placedMask(image, a, layer, 32, 32, *image);
    EXPECT_EQ(cache.placedMask(image, a, layer, 32, 32, *image), first); // a hit
    cache.placedMask(image, b, layer, 32, 32, *image);
    EXPECT_EQ(cache.entryCount(), 2u); // sampling counts

    // Eight more entries: the two oldest go, the least recently used first.
    cache.placedMask(image, a, layer, 32, 32, *image); // a is now newer than b
    for (int i = 0; i < 7; ++i) cache.placedMask(image, box(i, 0, 10, 10), layer, 32, 32, *image);
    EXPECT_EQ(cache.entryCount(), 8u);
    const size_t before = cache.entryCount();
    EXPECT_EQ(cache.placedMask(image, a, layer, 32, 32, *image), first); // a survived
    EXPECT_EQ(cache.entryCount(), before);

    // A render of exactly 64,000,000 pixels is kept; a larger one is not.
    cache.removeAll();
    ASSERT_TRUE(cache.placedMask(image, a, layer, 8000, 8000, *image));
    EXPECT_EQ(cache.pixelCount(), 64'000'000);
    ASSERT_TRUE(cache.placedMask(image, a, layer, 8001, 8000, *image));
    EXPECT_EQ(cache.entryCount(), 1u);
}

TEST(MaskPlacement, MaskAssetsRecordsAndFitting)
{
    const gfx::ImageRef gray = grayImage(300, 150, [](int x, int) { return static_cast<uint8_t>(x); });
    auto asset = makeMaskAsset(gray);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->image, gray);
    EXPECT_EQ(asset->name, "Layer Mask");
    EXPECT_EQ(asset->thumbnail->width(), 96);
    EXPECT_EQ(asset->thumbnail->height(), 48);
    auto colour = gfx::Bitmap::make(4, 4, PixelFormat::rgba8Premultiplied);
    auto refused = makeMaskAsset(std::move(*colour).intoImage());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, MaskAssetError::Code::invalid);

    ProjectLayerRecord record;
    record.id = Uuid::random();
    const Uuid stored = record.id;
    const auto lookup = [&](const Uuid& id) -> std::optional<ImportedImage> {
        if (id == stored) return *asset;
        return std::nullopt;
    };
    EXPECT_EQ(maskFromRecord(record, lookup), std::nullopt); // no mask file
    record.maskFile = "whatever.mask.png";
    auto mask = maskFromRecord(record, lookup);
    ASSERT_TRUE(mask);
    EXPECT_TRUE(mask->isEnabled);
    EXPECT_TRUE(mask->isLinked);
    record.maskEnabled = false;
    record.maskLinked = false;
    record.maskPlacement = box(1, 2, 3, 4);
    mask = maskFromRecord(record, lookup);
    EXPECT_FALSE(mask->isEnabled);
    EXPECT_FALSE(mask->isLinked);
    EXPECT_EQ(mask->placement, box(1, 2, 3, 4));
    record.id = Uuid::random(); // no image under this id
    EXPECT_EQ(maskFromRecord(record, lookup), std::nullopt);

    // A layer grown from (10, 10, 100, 100) to (0, 0, 200, 150).
    const gfx::ImageRef old = grayImage(100, 100, [](int x, int y) { return static_cast<uint8_t>(x + y); });
    const ImportedImage oldAsset{old, old, "Layer Mask", nullptr};
    EXPECT_EQ(fitMask(oldAsset, Rect(10, 10, 100, 100), Rect(10, 10, 100, 100))->image, old);
    auto fitted = fitMask(oldAsset, Rect(10, 10, 100, 100), Rect(0, 0, 200, 150));
    ASSERT_TRUE(fitted);
    const gfx::PixelView v = fitted->image->pixels();
    ASSERT_EQ(v.width, 200);
    ASSERT_EQ(v.height, 150);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool in = x >= 10 && x < 110 && y >= 10 && y < 110;
            ASSERT_EQ(v.row(y)[x], in ? (x - 10) + (y - 10) : 255) << x << "," << y;
        }
}

// Folder masks clip what a folder holds: each folder's clip is asked for once
// per call and applied nearest first, and only the 64 nearest folders count.
TEST(FolderMaskClip, AncestorClipsAppliedOnceAndBoundedInDepth)
{
    std::vector<Uuid> folders(66);
    for (Uuid& f : folders) f = Uuid::random();
    const Uuid deep = Uuid::random(), top = Uuid::random();
    const auto parentOf = [&](const Uuid& id) -> std::optional<Uuid> {
        if (id == deep) return folders[0];
        for (size_t i = 0; i + 1 < folders.size(); ++i)
            if (id == folders[i]) return folders[i + 1];
        return std::nullopt;
    };
    int asked = 0;
    std::vector<int> applied;
    const auto clipOf = [&](const Uuid& id) -> std::function<void(gfx::Context&)> {
        ++asked;
        for (size_t i = 0; i < folders.size(); ++i)
            if (id == folders[i]) return [&applied, i](gfx::Context&) { applied.push_back(int(i)); };
        return {};
    };
    auto context = gfx::Context::make(4, 4, PixelFormat::gray8);
    std::vector<Uuid> drawn;
    drawWithAncestorMasks({deep, top, deep}, parentOf, clipOf, *context, [&](const Uuid& id) { drawn.push_back(id); });
    EXPECT_EQ(drawn, (std::vector<Uuid>{deep, top, deep}));
    EXPECT_EQ(asked, 64);
    ASSERT_EQ(applied.size(), 128u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(applied[static_cast<size_t>(i)], i);

    // The clip itself: a folder mask that is black on its left half hides it.
    LayerTransform placed = box(0, 0, 4, 4);
    placed.sampling = LayerSampling::nearest;
    const FolderMaskClip clip{grayImage(2, 1, [](int x, int) { return x == 0 ? 0 : 255; }), placed};
    clip.clip(*context, 1, {2, 2});
    EXPECT_TRUE(context->transform().isIdentity());
    context->setFillColor(gfx::Color::gray(1));
    context->fillRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(context->bitmap().row(1)[0], 0);
    EXPECT_EQ(context->bitmap().row(1)[3], 255);
}

// A folder's mask of odd sides reduced (63 × 43 two levels down: a level of
// 16 × 11 that reaches a quarter pixel past the box): the box's far edges
// cut the level there. Where the box's edge and the level's cross the same
// device pixel, that pixel passes its share of the box, once (both cuts
// taken one after the other passed a half of it: 0.25 × 0.5, and 0.25 ×
// 0.25 in the corner).
TEST(FolderMaskClip, AReducedMaskOfOddSidesIsCutOnceAtItsFarEdges)
{
    const FolderMaskClip clip{grayImage(16, 11, [](int, int) { return uint8_t(255); }), box(0, 0, 63, 43), 2, 63, 43};
    struct Case {
        double shift;      // the box's corner in device pixels, both ways
        int x, y, covered; // a device pixel and how much of it passes, of 255
    };
    const Case cases[] = {
        {0.5, 16, 5, 64},  // the box ends at 16.25, the level at 16.5
        {0.5, 5, 11, 64},  // at 11.25 and 11.5
        {0.5, 16, 11, 16}, // both
        {0.5, 0, 5, 128},  // a near edge: the level's own
        {0.5, 5, 5, 255},
        {0.25, 16, 5, 0},  // the box ends on a whole pixel, the level past it
        {0.25, 15, 5, 255},
        {0.25, 5, 11, 0},
    };
    for (const Case& c : cases) {
        auto context = gfx::Context::make(20, 14, PixelFormat::gray8);
        ASSERT_TRUE(context);
        context->translate(c.shift, c.shift);
        context->scale(0.25, 0.25);
        clip.clip(*context, 1, clip.transform.center());
        context->setFillColor(gfx::Color::gray(1));
        context->fillRect(Rect(-10, -10, 100, 100));
        EXPECT_NEAR(context->bitmap().row(c.y)[c.x], c.covered, 1) << c.shift << ": " << c.x << "," << c.y;
    }
}

} // namespace
} // namespace lv
