// Reduced levels made on the graphics processor, painted rasters written
// tile by tile and layers warped onto four corners, against the processor's
// pictures of the same.
//
// Tolerances: a level is the processor's own filter, within 1 level (float
// weights against its fixed point for the larger factors); a painted raster
// is its pixels exactly. The warp takes the processor's taps and 256ths, so it
// is within 2 levels (float against double precision in the projective map).
#include "render/RenderTestPictures.h"

#include "gpucanvas/GpuCanvasRenderer.h"
#include "model/ImportedImage.h"
#include "model/RasterSnapshot.h"
#include "platform/gfx/DownsampleCache.h"
#include "platform/gpu/GpuFramebuffer.h"
#include "support/GpuTestContext.h"

namespace lv::test {
namespace {

Pixels textureContent(const gpu::GpuTexture& texture, bool gray)
{
    Pixels out(int(texture.width()), int(texture.height()), gray);
    if (!texture.readBack(out.bytes.data(), texture.width() * (gray ? 1 : 4))) throw std::runtime_error("read back");
    return out;
}

// A picture with hard edges as well as smooth runs: a gradient with a few
// opaque bars and a transparent hole.
Pixels barsOver(int w, int h, bool gray)
{
    Pixels p = gray ? grayRamp(w, h) : gradient(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.at(x, y);
            const bool bar = (x / 5) % 3 == 0 && y > h / 4;
            const bool hole = x > w / 2 && x < w / 2 + 6 && y < h / 3;
            if (gray) {
                if (bar) *px = 255;
                if (hole) *px = 0;
                continue;
            }
            if (bar) px[0] = 200, px[1] = 40, px[2] = 90, px[3] = 255;
            if (hole) std::fill(px, px + 4, 0);
        }
    return p;
}

Pixels processorLevel(const Pixels& p, int level)
{
    const auto reduced = gfx::DownsampleCache::reduceImage(*p.image(), level);
    if (!reduced) throw std::runtime_error("reduce");
    return Pixels(*reduced);
}

TEST(GpuCanvasLevels, EachLevelIsTheProcessorsReduction)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    struct Case {
        const char* name;
        bool gray;
        int width, height, level;
    };
    const Case cases[] = {
        {"colour-half", false, 61, 37, 1}, // odd sides: the last column and row fade into transparency
        {"colour-eighth", false, 83, 70, 3},
        {"mask-half", true, 50, 45, 1},    // the edges repeat
        {"mask-quarter", true, 50, 45, 2},
        {"mask-deepest", true, 300, 200, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuCanvasRenderer renderer(context);
        const Pixels picture = barsOver(c.width, c.height, c.gray);
        const gfx::ImageRef image = picture.image();
        auto level = renderer.levelTexture(image, c.level, false);
        ASSERT_TRUE(level) << level.error().message;
        EXPECT_TRUE(near(textureContent(**level, c.gray), processorLevel(picture, c.level), 1, c.name));

        // The frame rules: the level is kept for later frames, the full size
        // it was made from only for this one.
        const int64_t uploaded = renderer.bytesUploaded();
        ASSERT_TRUE(renderer.levelTexture(image, c.level, false));
        EXPECT_EQ(renderer.bytesUploaded(), uploaded) << "a second ask uploads nothing";
        renderer.presented();
        EXPECT_FALSE(renderer.holdsLevel(image.get(), 0));
        EXPECT_TRUE(renderer.holdsLevel(image.get(), c.level));
    }
}

// Where a level's grid starts before a raster's corner, counted from an
// origin on either side of it; an origin between pixels has no such grid.
TEST(GpuCanvasLevels, ALevelGridStartsBeforeTheCornerByTheOriginsRemainder)
{
    struct Case {
        double origin;
        int level;
        std::optional<int64_t> shift;
    };
    for (const Case& c : {Case{0, 2, 0}, Case{4, 2, 0}, Case{1, 2, 3}, Case{-1, 2, 1}, Case{-4, 2, 0},
                          Case{-13, 3, 5}, Case{13, 0, 0}, Case{2.5, 0, 0}, Case{2.5, 1, std::nullopt},
                          Case{1e300, 2, std::nullopt}})
        EXPECT_EQ(levelGridShift(c.origin, c.level), c.shift) << c.origin << " at level " << c.level;
}

// A raster painted twice, the second stroke growing it: the full-size
// texture is the snapshot's own pixels exactly, its first level the
// processor's reduction of them; a mask that never had a base shows its fill
// where no tile lies.
TEST(GpuCanvasLevels, APaintedRasterIsWrittenTileByTile)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    for (const bool isMask : {false, true}) {
        SCOPED_TRACE(isMask ? "mask" : "colour");
        GpuCanvasRenderer renderer(context);
        const int w = 300, h = 280;
        const gfx::Rect frame(0, 0, w, h);
        std::optional<ImportedImage> asset;
        if (!isMask) asset = ImportedImage{barsOver(w, h, false).image(), nullptr, "Layer", nullptr};
        const std::vector<BrushPatch> first = {{{40, 30, 256, 200}, barsOver(256, 200, isMask).image()}};
        auto one = RasterSnapshot::withPatches(asset ? &*asset : nullptr, first, isMask, frame, frame, 0.75);
        ASSERT_TRUE(one);
        const ImportedImage painted{*(*one)->makeImage(), nullptr, "Layer", *one};
        const std::vector<BrushPatch> second = {{{200, 180, 120, 100}, barsOver(120, 100, isMask).image()}};
        auto two = RasterSnapshot::withPatches(&painted, second, isMask, frame, gfx::Rect(-8, -4, w + 30, h + 4), 0.75);
        ASSERT_TRUE(two);
        const std::shared_ptr<const RasterSnapshot> snapshot = *two;

        auto full = renderer.snapshotTexture(snapshot, 0);
        ASSERT_TRUE(full) << full.error().message;
        const Pixels pixels(**snapshot->makeImage());
        EXPECT_TRUE(near(textureContent(**full, isMask), pixels, 0, isMask ? "snapshot-mask" : "snapshot-colour"));

        auto half = renderer.snapshotTexture(snapshot, 1);
        ASSERT_TRUE(half) << half.error().message;
        EXPECT_TRUE(near(textureContent(**half, isMask), processorLevel(pixels, 1), 1, "snapshot-half"));
        EXPECT_TRUE(renderer.holdsLevel(snapshot.get(), 1));
    }
}

// A raster painted again (a new snapshot sharing its base and untouched
// tiles) is made from the texture of the one it follows: only the tiles that
// changed are written. A raster that lacks tiles of the last one (another
// branch after an undo) is made from the kept one it differs least from; one
// that grew is never made from them.
TEST(GpuCanvasLevels, ARasterPaintedAgainWritesOnlyItsNewTiles)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    for (const bool isMask : {false, true}) {
        SCOPED_TRACE(isMask ? "mask" : "colour");
        GpuCanvasRenderer renderer(context);
        const int w = 300, h = 280;
        const gfx::Rect frame(0, 0, w, h);
        std::optional<ImportedImage> asset;
        if (!isMask) asset = ImportedImage{barsOver(w, h, false).image(), nullptr, "Layer", nullptr};
        const auto paint = [&](const ImportedImage* on, const gfx::Rect& tile, const gfx::Rect& target) {
            auto made = RasterSnapshot::withPatches(
                on, {{tile, barsOver(int(tile.width()), int(tile.height()), isMask).image()}}, isMask, frame, target, 0.75);
            if (!made) throw std::runtime_error("snapshot");
            return ImportedImage{*(*made)->makeImage(), nullptr, "Layer", *made};
        };
        const auto shows = [&](const ImportedImage& painted, const char* name) -> ::testing::AssertionResult {
            auto texture = renderer.snapshotTexture(painted.raster, 0);
            if (!texture) return ::testing::AssertionFailure() << name << ": " << texture.error().message;
            return near(textureContent(**texture, isMask), Pixels(*painted.image), 0, name);
        };
        const int64_t bpp = isMask ? 1 : 4;
        const ImportedImage one = paint(asset ? &*asset : nullptr, {40, 30, 120, 100}, frame);
        EXPECT_TRUE(shows(one, "first"));

        // A tile across the first one and one beside it: the parts of the
        // first tile left uncovered become new tiles too.
        const ImportedImage two = paint(&one, {100, 60, 90, 70}, frame);
        int64_t written = 0;
        for (const BrushPatch& p : two.raster->patches())
            if (std::none_of(one.raster->patches().begin(), one.raster->patches().end(),
                             [&](const BrushPatch& q) { return q.image == p.image; }))
                written += int64_t(p.rect.width() * p.rect.height()) * bpp;
        int64_t before = context->bytesUploaded();
        EXPECT_TRUE(shows(two, "painted-again"));
        EXPECT_EQ(context->bytesUploaded() - before, written);
        EXPECT_LT(written, int64_t(w) * h * bpp / 4);

        // Painted elsewhere from the first raster (its second tile undone):
        // made from the first, not from the second, whose tiles it lacks.
        const ImportedImage branch = paint(&one, {200, 200, 40, 40}, frame);
        before = context->bytesUploaded();
        EXPECT_TRUE(shows(branch, "another-branch"));
        EXPECT_EQ(context->bytesUploaded() - before, 40 * 40 * bpp);

        // Back to the first when only the second is kept (an undo): made from
        // the second, written again where the two differ (the first's tile
        // and the part of the second's beyond it) from the first's tile, its
        // base or its fill (cleared on the device).
        renderer.memoryPressure(true);
        EXPECT_TRUE(shows(two, "kept-alone"));
        before = context->bytesUploaded();
        EXPECT_TRUE(shows(one, "undone"));
        EXPECT_EQ(context->bytesUploaded() - before, (120 * 100 + (isMask ? 0 : 30 * 70)) * bpp);

        // Grown past its edge: written whole.
        const ImportedImage grown = paint(&two, {280, 260, 40, 40}, gfx::Rect(0, 0, w + 20, h + 20));
        EXPECT_TRUE(shows(grown, "grown"));
    }
}

// Below half size a raster is drawn from a level, its full size not kept: a
// kept edit (a stroke, an undo back to the raster before it) makes the new
// level from the kept one, reducing again only the level pixels the changed
// tiles reach. The bytes written are a window around the tile, never the
// raster; the level is the same bytes as one made from the whole. Colour on
// its own corner and on a grid shifted by growing the raster; a mask.
TEST(GpuCanvasLevels, AKeptEditBelowHalfSizeWritesOnlyAroundItsTiles)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    struct Case {
        const char* name;
        bool isMask;
        int level;
        gfx::Rect grown; // the first stroke's target: beyond the image moves the grid
    };
    const int w = 1100, h = 900;
    const Case cases[] = {
        {"colour-half", false, 1, {0, 0, w, h}},
        {"colour-quarter-shifted-grid", false, 2, {-5, -3, w + 5, h + 3}},
        {"mask-quarter", true, 2, {0, 0, w, h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuCanvasRenderer renderer(context);
        std::optional<ImportedImage> asset;
        if (!c.isMask) asset = ImportedImage{barsOver(w, h, false).image(), nullptr, "Layer", nullptr};
        const auto paint = [&](const ImportedImage* on, const gfx::Rect& tile, const gfx::Rect& frame,
                               const gfx::Rect& target) {
            auto made = RasterSnapshot::withPatches(
                on, {{tile, barsOver(int(tile.width()), int(tile.height()), c.isMask).image()}}, c.isMask, frame, target,
                0.75);
            if (!made) throw std::runtime_error("snapshot");
            return ImportedImage{*(*made)->makeImage(), nullptr, "Layer", *made};
        };
        const ImportedImage one = paint(asset ? &*asset : nullptr, {40, 30, 256, 200}, {0, 0, w, h}, c.grown);
        const gfx::Rect frame(0, 0, one.image->width(), one.image->height());
        const ImportedImage two = paint(&one, {520, 380, 256, 256}, frame, frame);
        const auto level = [&](GpuCanvasRenderer& r, const ImportedImage& painted) {
            auto texture = r.snapshotTexture(painted.raster, c.level, true, true);
            if (!texture) throw std::runtime_error(texture.error().message);
            return textureContent(**texture, c.isMask);
        };
        const auto whole = [&](const ImportedImage& painted) {
            GpuCanvasRenderer fresh(context);
            return level(fresh, painted);
        };
        const int64_t bpp = c.isMask ? 1 : 4, tileBytes = 256 * 256 * bpp;
        (void)level(renderer, one);
        renderer.presented();
        ASSERT_FALSE(renderer.holdsLevel(one.raster.get(), 0)) << "the full size is not kept";

        int64_t before = context->bytesUploaded();
        const Pixels kept = level(renderer, two);
        const int64_t stroke = context->bytesUploaded() - before;
        EXPECT_GE(stroke, tileBytes);
        EXPECT_LE(stroke, 2 * tileBytes) << "a window around the tile, not the raster";
        EXPECT_TRUE(near(kept, whole(two), 0, "stroke"));

        // The undo, once the level it returns to has gone.
        for (int frame = 0; frame <= 91; ++frame) {
            (void)level(renderer, two);
            renderer.presented();
        }
        ASSERT_FALSE(renderer.holdsLevel(one.raster.get(), c.level));
        ASSERT_FALSE(renderer.holdsLevel(one.raster.get(), 64 + c.level));
        before = context->bytesUploaded();
        const Pixels undone = level(renderer, one);
        EXPECT_LE(context->bytesUploaded() - before, 2 * tileBytes);
        EXPECT_TRUE(near(undone, whole(one), 0, "undo"));
    }
}

// The distorted layer in the output pixels of a placement (document pixels
// moved by whole pixels, as the processor's box lands on the canvas at 100 %)
// against the processor's warp of the same quad.
TEST(GpuCanvasLevels, ADistortedLayerIsTheProcessorsWarp)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    struct Case {
        const char* name;
        bool gray, flipX, flipY;
        DistortCorners corners;
        gfx::Point origin; // document point at output (0, 0)
    };
    const Case cases[] = {
        {"colour", false, false, false, {{{5.3, 4.1}, {52.7, 8.2}, {47.5, 41.9}, {3.2, 36.4}}}, {0, 0}},
        {"colour-mirrored-panned", false, true, false, {{{12.5, 2.5}, {60.1, 15.3}, {44.2, 50.6}, {2.9, 30.2}}}, {-7, 5}},
        {"mask-flipped", true, false, true, {{{0.4, 0.6}, {30.2, 3.3}, {33.7, 28.9}, {1.1, 24.4}}}, {3, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuCanvasRenderer renderer(context);
        const Pixels picture = barsOver(40, 30, c.gray);
        LayerTransform frame;
        frame.size = {40, 30};
        frame.flipX = c.flipX;
        frame.flipY = c.flipY;
        frame.sampling = LayerSampling::smooth;
        const auto processor = renderPerspectiveDistort(picture.image(), frame, c.corners, c.gray);
        ASSERT_TRUE(processor);
        const GpuPlacement placement = GpuPlacement::at(1, c.origin);
        auto image = renderer.distortedImage(picture.image(), frame, c.corners, c.gray, placement);
        ASSERT_TRUE(image) << image.error().message;

        const gfx::IntRect box{int64_t(processor->frame.origin.x - c.origin.x), int64_t(processor->frame.origin.y - c.origin.y),
                               int64_t(processor->frame.size.width), int64_t(processor->frame.size.height)};
        gpu::GpuRenderer graph(context);
        auto drawn = graph.render(*image, box);
        ASSERT_TRUE(drawn) << drawn.error().message;
        Pixels gpuPixels = textureContent(drawn->texture(), false);
        if (c.gray) {
            // A mask is shown as opaque gray: its red channel is the mask.
            Pixels red(gpuPixels.width, gpuPixels.height, true);
            for (int y = 0; y < red.height; ++y)
                for (int x = 0; x < red.width; ++x) *red.at(x, y) = gpuPixels.at(x, y)[0];
            gpuPixels = red;
        }
        EXPECT_TRUE(near(gpuPixels, Pixels(*processor->image), 2, c.name));
    }
}

// Which level a distorted layer is drawn from, and the quads refused.
TEST(GpuCanvasLevels, ADistortedLayerTakesTheLevelItsSizeOnScreenCallsFor)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    const gfx::ImageRef image = barsOver(64, 64, false).image();
    const DistortCorners quarter = {{{0, 0}, {16, 1}, {15, 16}, {1, 15}}};
    for (const LayerSampling sampling : {LayerSampling::smooth, LayerSampling::nearest}) {
        GpuCanvasRenderer renderer(context);
        LayerTransform frame;
        frame.size = {64, 64};
        frame.sampling = sampling;
        ASSERT_TRUE(renderer.distortedImage(image, frame, quarter, false, GpuPlacement::at(1)));
        renderer.presented();
        const bool nearest = sampling == LayerSampling::nearest;
        EXPECT_EQ(renderer.holdsLevel(image.get(), 2), !nearest) << "a quarter of the size on screen: level 2";
        EXPECT_EQ(renderer.holdsLevel(image.get(), 0), nearest) << "\"Nearest\" draws from the full size";
    }
    GpuCanvasRenderer renderer(context);
    LayerTransform frame;
    frame.size = {64, 64};
    const DistortCorners concave = {{{0, 0}, {40, 0}, {10, 10}, {0, 40}}};
    const DistortCorners crossed = {{{0, 0}, {40, 40}, {40, 0}, {0, 40}}};
    for (const DistortCorners& corners : {concave, crossed}) {
        const auto refused = renderer.distortedImage(image, frame, corners, false, GpuPlacement::at(1));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, gpu::GpuError::Kind::badArgument);
    }
}

// What the canvas lets go as the memory runs short: nothing without
// pressure, at a warning the textures the last frame did not use, at a
// critical level every one.
TEST(GpuCanvasLevels, MemoryPressureTrimsTheTextures)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    for (const MemoryPressure level : {MemoryPressure::none, MemoryPressure::warning, MemoryPressure::critical}) {
        GpuCanvasRenderer renderer(context);
        const gfx::ImageRef older = barsOver(40, 30, false).image(), recent = barsOver(40, 30, true).image();
        ASSERT_TRUE(renderer.levelTexture(older, 1));
        renderer.presented();
        ASSERT_TRUE(renderer.levelTexture(recent, 1));
        renderer.presented();
        renderer.respondTo(level);
        EXPECT_EQ(renderer.holdsLevel(older.get(), 1), level == MemoryPressure::none) << int(level);
        EXPECT_EQ(renderer.holdsLevel(recent.get(), 1), level != MemoryPressure::critical) << int(level);
    }
}

} // namespace
} // namespace lv::test
