#include "selection/FloatingTransform.h"

#include "SelectionTestSupport.h"
#include "history/HistoryCommands.h"
#include "model/FloatingMerge.h"
#include "model/LayerEffects.h"
#include "model/MaskPlacement.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionTools.h"
#include "support/CoroutineHelpers.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <thread>

namespace lv {
namespace {

using Pixel = std::array<uint8_t, 4>;

gfx::ImageRef solid(int width, int height, Pixel p)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) std::memcpy(bitmap->row(y) + 4 * x, p.data(), 4);
    return std::move(*bitmap).intoImage();
}

Pixel pixelOf(const gfx::ImageRef& image, int x, int y)
{
    const uint8_t* p = image->pixels().row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// The layer's pixel over a document pixel, for unscaled, unrotated layers.
Pixel pixelAt(const ImageLayer& layer, int x, int y)
{
    const int px = x - int(std::lround(layer.transform.origin.x));
    const int py = y - int(std::lround(layer.transform.origin.y));
    const gfx::ImageRef& image = layer.asset->image;
    if (px < 0 || py < 0 || px >= image->width() || py >= image->height()) return {0, 0, 0, 0};
    return pixelOf(image, px, py);
}

constexpr Pixel orange{200, 100, 50, 255};
constexpr Pixel clear{0, 0, 0, 0};

struct FloatingTransformTest : ::testing::Test {
    test::SessionFixture f;
    void SetUp() override
    {
        ImageLayer layer = test::makeLayer("Layer 1");
        layer.asset->image = solid(64, 48, orange);
        layer.transform.size = {64, 48};
        f.open({layer});
        setSelection(s(), DocumentSelection{test::rectPath(10, 10, 20, 10), false, 0}, "Rectangular Marquee");
    }
    EditorSession& s() { return f.s(); }
    const ImageLayer& layer() { return s().document()->layers.at(0); }
    const std::optional<TransformEdit>& edit() { return transformState(s()).transformEdit.get(); }
    CommandOutcome run(QCoro::Task<CommandOutcome> task)
    {
        auto started = test::start(std::move(task));
        for (int i = 0; i < 20000 && !started.done(); ++i) {
            drainMainThreadQueue();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_TRUE(started.done());
        return started.done() ? started.value() : CommandOutcome::ignored();
    }
    void changeDraft(const std::function<void(TransformEdit&)>& change)
    {
        transformState(s()).transformEdit.modify([&](std::optional<TransformEdit>& e) { change(*e); });
    }
    gfx::Rect selectionBox() { return s().document()->selection->path.boundingBox(); }
};

// The lift makes a "Floating Selection" layer above the source with the
// pixels erased from it; moving by 10 and committing is one step that moves
// pixels and selection together and that undo takes back byte for byte.
TEST_F(FloatingTransformTest, MovedPixelsSettleAsOneStepThatUndoTakesBack)
{
    const CanvasDocument before = *s().document();
    const size_t entries = f.undoNames().size();
    EXPECT_EQ(run(transformSelection(s())), CommandOutcome::done());
    ASSERT_TRUE(edit() && edit()->floating);
    ASSERT_EQ(f.layerNames(), (std::vector<std::string>{"Layer 1", "Floating Selection"}));
    EXPECT_EQ(s().activeLayerID(), s().document()->layers[1].id);
    EXPECT_EQ(s().target.tool.get(), NavigationTool::move);
    EXPECT_EQ(pixelAt(layer(), 15, 15), clear);
    EXPECT_EQ(edit()->draft.origin, (gfx::Point{10, 10}));

    changeDraft([](TransformEdit& e) { e.draft.origin = {20, 10}; });
    // The ants follow the pixels while the transform is open.
    ASSERT_NE(liveSelectionPath(s()), nullptr);
    EXPECT_EQ(liveSelectionPath(s())->boundingBox(), gfx::Rect(20, 10, 20, 10));

    commitTransformEdit(s());
    ASSERT_EQ(f.undoNames().size(), entries + 1);
    EXPECT_EQ(f.undoNames().back(), "Transform Selection");
    EXPECT_EQ(f.layerNames(), (std::vector<std::string>{"Layer 1"}));
    EXPECT_EQ(s().activeLayerID(), layer().id);
    EXPECT_EQ(pixelAt(layer(), 15, 15), clear);
    EXPECT_EQ(pixelAt(layer(), 25, 15), orange);
    EXPECT_EQ(pixelAt(layer(), 35, 15), orange);
    EXPECT_EQ(pixelAt(layer(), 5, 5), orange);
    EXPECT_EQ(selectionBox(), gfx::Rect(20, 10, 20, 10));

    undo(s());
    EXPECT_EQ(*s().document(), before);
}

// Ending the transform unchanged and cancelling it both put the document
// back as it was, without an undo entry.
TEST_F(FloatingTransformTest, UnchangedOrCancelledTransformLeavesNoTrace)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "unchanged");
        const CanvasDocument before = *s().document();
        const auto active = s().activeLayerID();
        const size_t entries = f.undoNames().size();
        ASSERT_EQ(run(transformSelection(s())), CommandOutcome::done());
        ASSERT_TRUE(edit());
        if (cancel) {
            changeDraft([](TransformEdit& e) { e.draft.origin = {30, 20}; });
            cancelTransformEdit(s());
        } else {
            commitTransformEdit(s());
        }
        EXPECT_FALSE(edit());
        EXPECT_EQ(*s().document(), before);
        EXPECT_EQ(s().activeLayerID(), active);
        EXPECT_EQ(f.undoNames().size(), entries);
        EXPECT_EQ(s().project.history.depth(), 0);
    }
}

// Scaling by 2 about the centre doubles the outline about the same centre;
// a distort bends the outline with the pixels and a concave quad drops it.
TEST_F(FloatingTransformTest, TheSelectionFollowsScaleAndDistort)
{
    struct Case {
        const char* name;
        std::function<void(TransformEdit&)> change;
        std::optional<gfx::Rect> outline;
    };
    const Case cases[] = {
        {"scale", [](TransformEdit& e) {
             e.draft.origin = {0, 5};
             e.draft.size = {40, 20};
         }, gfx::Rect(0, 5, 40, 20)},
        {"distort", [](TransformEdit& e) {
             e.corners = std::array<gfx::Point, 4>{gfx::Point{5, 5}, {40, 8}, {38, 30}, {8, 25}};
         }, gfx::Rect(5, 5, 35, 25)},
        {"concave", [](TransformEdit& e) {
             e.corners = std::array<gfx::Point, 4>{gfx::Point{10, 10}, {30, 10}, {15, 12}, {10, 20}};
         }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSelection(s(), DocumentSelection{test::rectPath(10, 10, 20, 10), false, 0}, "Rectangular Marquee");
        ASSERT_EQ(run(transformSelection(s())), CommandOutcome::done());
        ASSERT_TRUE(edit());
        changeDraft(c.change);
        commitTransformEdit(s());
        EXPECT_EQ(f.undoNames().back(), "Transform Selection");
        ASSERT_EQ(s().document()->selection.has_value(), c.outline.has_value());
        if (!c.outline) continue;
        const gfx::Rect box = selectionBox();
        EXPECT_NEAR(box.minX(), c.outline->minX(), 1e-6);
        EXPECT_NEAR(box.minY(), c.outline->minY(), 1e-6);
        EXPECT_NEAR(box.maxX(), c.outline->maxX(), 1e-6);
        EXPECT_NEAR(box.maxY(), c.outline->maxY(), 1e-6);
    }
}

// A failed erase would leave the lifted pixels in the layer, so that the
// transform silently duplicates them: the command gives up and leaves the
// document, the active layer and the history as they were.
TEST_F(FloatingTransformTest, AFailedEraseGivesTheLiftUp)
{
    selectionState(s()).services.eraseSelectedPixels = [](EditorSession&) -> QCoro::Task<CommandOutcome> {
        co_return CommandOutcome::refused("The pixels could not be erased.");
    };
    const CanvasDocument before = *s().document();
    const size_t entries = f.undoNames().size();
    EXPECT_EQ(run(transformSelection(s())), CommandOutcome::refused("The pixels could not be erased."));
    EXPECT_FALSE(edit());
    EXPECT_EQ(*s().document(), before);
    EXPECT_EQ(f.undoNames().size(), entries);
    EXPECT_EQ(s().project.history.depth(), 0);
}

// The source layer keeps its layer effects when the pixels settle into it.
TEST_F(FloatingTransformTest, CommittedPixelsKeepTheLayersEffects)
{
    LayerEffects effects;
    effects.stroke = StrokeEffect{};
    s().updateDocument([&](CanvasDocument& doc) { doc.layers[0].effects = effects; });
    ASSERT_EQ(run(transformSelection(s())), CommandOutcome::done());
    changeDraft([](TransformEdit& e) { e.draft.origin = {12, 10}; });
    commitTransformEdit(s());
    ASSERT_EQ(f.undoNames().back(), "Transform Selection");
    ASSERT_TRUE(layer().effects.has_value());
    EXPECT_EQ(*layer().effects, effects);
}

// Nothing floats from a mask, without a selection or while a transform is
// open: the caller beeps and nothing changes.
TEST_F(FloatingTransformTest, RefusesWhatCannotFloat)
{
    const struct {
        const char* name;
        std::function<void(EditorSession&)> arrange;
    } cases[] = {
        {"no selection", [](EditorSession& session) { deselect(session); }},
        {"transform open", [](EditorSession& session) { beginTransformEdit(session, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(s());
        const CanvasDocument before = *s().document();
        EXPECT_FALSE(canTransformSelection(s()));
        EXPECT_EQ(run(transformSelection(s())), CommandOutcome::nothingToDo());
        EXPECT_EQ(*s().document(), before);
        cancelTransformEdit(s());
    }
}

// ---- Merging ----

ImageLayer hundredSquare()
{
    ImageLayer layer = test::makeLayer("Target");
    layer.asset->image = solid(100, 100, orange);
    layer.transform.origin = {0, 0};
    layer.transform.size = {100, 100};
    return layer;
}

// Pixels inside the old image leave its frame alone; pixels 50 to the left
// grow it to (−50, 0, 150, 100) with the old pixels in place and a linked
// black mask white over the new part.
TEST(FloatingMerge, GrowsTheLayerWhereThePixelsReachAndKeepsOldPixelsInPlace)
{
    const Pixel blue{0, 0, 255, 255};
    const gfx::ImageRef floating = solid(100, 100, blue);
    ImageLayer layer = hundredSquare();
    auto mask = gfx::Bitmap::make(100, 100, gfx::PixelFormat::gray8);
    const gfx::ImageRef black = std::move(*mask).intoImage();
    layer.mask = LayerMask{*makeMaskAsset(black), true, std::nullopt, true};

    LayerTransform inside = LayerTransform{};
    inside.origin = {10, 10};
    inside.size = {20, 20};
    inside.sampling = LayerSampling::nearest;
    const auto kept = mergeFloatingPixels(solid(20, 20, blue), inside, layer);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->transform, layer.transform);
    EXPECT_EQ(kept->mask->asset.image, black);
    EXPECT_EQ(pixelOf(kept->asset.image, 15, 15), blue);
    EXPECT_EQ(pixelOf(kept->asset.image, 50, 50), orange);

    LayerTransform left = inside;
    left.origin = {-50, 0};
    left.size = {100, 100};
    const auto grown = mergeFloatingPixels(floating, left, layer);
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->transform.origin, (gfx::Point{-50, 0}));
    EXPECT_EQ(grown->transform.size, (gfx::Size{150, 100}));
    ASSERT_EQ(grown->asset.image->width(), 150);
    EXPECT_EQ(pixelOf(grown->asset.image, 0, 50), blue);
    EXPECT_EQ(pixelOf(grown->asset.image, 99, 50), blue);
    EXPECT_EQ(pixelOf(grown->asset.image, 100, 50), orange);
    EXPECT_EQ(pixelOf(grown->asset.image, 149, 99), orange);
    const gfx::ImageRef& grownMask = grown->mask->asset.image;
    ASSERT_EQ(grownMask->width(), 150);
    EXPECT_EQ(grownMask->pixels().row(50)[10], 255);
    EXPECT_EQ(grownMask->pixels().row(50)[60], 0);
}

// A raster over 30,000 pixels a side is refused, and so is a layer without pixels.
TEST(FloatingMerge, RefusesTooLargeRastersAndLayersWithoutPixels)
{
    LayerTransform far;
    far.origin = {29'950, 0};
    far.size = {100, 100};
    const auto tooLarge = mergeFloatingPixels(solid(100, 100, orange), far, hundredSquare());
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().code, FloatingMergeError::Code::tooLarge);

    ImageLayer empty = hundredSquare();
    empty.asset.reset();
    const auto invalid = mergeFloatingPixels(solid(4, 4, orange), far, empty);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().code, FloatingMergeError::Code::invalid);
}

} // namespace
} // namespace lv
