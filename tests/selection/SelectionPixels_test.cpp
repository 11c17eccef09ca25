#include "selection/SelectionPixels.h"

#include "SelectionTestSupport.h"
#include "history/HistoryCommands.h"
#include "model/MaskPlacement.h"
#include "paint/PaintState.h"
#include "paint/engine/BrushStroke.h"
#include "platform/gfx/PixelMath.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionTools.h"
#include "support/CoroutineHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

namespace lv {
namespace {

using Pixel = std::array<uint8_t, 4>;

gfx::ImageRef solid(int width, int height, Pixel p)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) std::copy(p.begin(), p.end(), bitmap->row(y) + 4 * x);
    return std::move(*bitmap).intoImage();
}

// The layer's pixel over a document pixel (layers here are never scaled);
// transparent outside its image.
Pixel pixelAt(const ImageLayer& layer, int x, int y)
{
    const gfx::ImageRef& image = layer.asset->image;
    const int px = x - int(std::lround(layer.transform.origin.x));
    const int py = y - int(std::lround(layer.transform.origin.y));
    if (px < 0 || py < 0 || px >= image->width() || py >= image->height()) return {0, 0, 0, 0};
    const uint8_t* p = image->pixels().row(py) + 4 * px;
    return {p[0], p[1], p[2], p[3]};
}

struct SelectionPixelsTest : ::testing::Test {
    test::SessionFixture f;
    void SetUp() override
    {
        ImageLayer layer = test::makeLayer("Layer 1");
        layer.asset->image = solid(64, 48, {200, 100, 50, 255});
        layer.transform.size = {64, 48};
        f.open({layer});
    }
    EditorSession& s() { return f.s(); }
    const ImageLayer& layer() { return s().document()->layers.at(0); }
    void select(double x, double y, double w, double h)
    {
        setSelection(s(), DocumentSelection{test::rectPath(x, y, w, h), false, 0}, "Rectangular Marquee");
    }
    void run(QCoro::Task<> task)
    {
        auto started = test::start(std::move(task));
        for (int i = 0; i < 20000 && !started.done(); ++i) {
            drainMainThreadQueue();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(started.done());
    }
};

// Clear and Fill change only the selected pixels, each as one named step
// that undo takes back exactly; without a selection Clear does nothing and
// Fill covers the whole canvas.
TEST_F(SelectionPixelsTest, ClearAndFillChangeTheSelectedPixelsAsOneStep)
{
    struct Case {
        const char* name;
        bool selected;
        std::function<QCoro::Task<>(EditorSession&)> command;
        Pixel inside, outside;
    };
    const Pixel kept{200, 100, 50, 255};
    const Case cases[] = {
        {"Clear", true, [](EditorSession& s) { return clearSelection(s); }, {0, 0, 0, 0}, kept},
        {"Fill", true, [](EditorSession& s) { return fillSelection(s, true); }, {255, 255, 255, 255}, kept},
        {"Fill", false, [](EditorSession& s) { return fillSelection(s, true); }, {255, 255, 255, 255},
         {255, 255, 255, 255}},
        {nullptr, false, [](EditorSession& s) { return clearSelection(s); }, kept, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "Clear without a selection");
        if (c.selected) select(10, 10, 20, 10);
        else deselect(s());
        const CanvasDocument before = *s().document();
        const size_t entries = f.undoNames().size();
        run(c.command(s()));
        EXPECT_EQ(pixelAt(layer(), 15, 15), c.inside);
        EXPECT_EQ(pixelAt(layer(), 40, 30), c.outside);
        EXPECT_EQ(pixelAt(layer(), 9, 15), c.selected ? kept : c.outside);
        if (!c.name) {
            EXPECT_EQ(f.undoNames().size(), entries);
            continue;
        }
        ASSERT_EQ(f.undoNames().size(), entries + 1);
        EXPECT_EQ(f.undoNames().back(), c.name);
        EXPECT_FALSE(s().busy.isProjectBusy.get());
        undo(s());
        EXPECT_EQ(*s().document(), before);
    }
}

// A selection over no pixel of the layer records nothing; the Delete key
// clears the selected pixels while there is a selection.
TEST_F(SelectionPixelsTest, DeleteClearsTheSelectionAndAnUntouchedLayerRecordsNothing)
{
    ImageLayer small = test::makeLayer("Small");
    small.asset->image = solid(8, 8, {0, 0, 255, 255});
    small.transform = {};
    small.transform.origin = {0, 0};
    small.transform.size = {8, 8};
    f.open({small});
    select(20, 20, 10, 10);
    run(clearSelection(s()));
    EXPECT_EQ(f.undoNames().back(), "Rectangular Marquee");

    select(2, 2, 4, 4);
    performDelete(s());
    for (int i = 0; i < 20000 && f.undoNames().back() != "Clear"; ++i) {
        drainMainThreadQueue();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(f.undoNames().back(), "Clear");
    EXPECT_EQ(pixelAt(layer(), 3, 3), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(layer(), 1, 1), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(s().document()->layers.size(), 1u);
}

// Invert turns colours into alpha − c inside the selection only, keeps the
// layer's effects and drops its text (the pixels no longer show it).
TEST_F(SelectionPixelsTest, InvertChangesTheSelectedColoursAndKeepsEffects)
{
    ImageLayer layer = test::makeLayer("Text");
    auto bitmap = gfx::Bitmap::make(64, 48, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const Pixel p = x < 32 ? Pixel{255, 255, 255, 255} : Pixel{64, 32, 0, 128};
            std::copy(p.begin(), p.end(), bitmap->row(y) + 4 * x);
        }
    layer.asset->image = std::move(*bitmap).intoImage();
    layer.transform.size = {64, 48};
    layer.effects = LayerEffects{};
    layer.text = LayerText{};
    f.open({layer});
    select(20, 0, 30, 20);
    ASSERT_TRUE(canInvert(s()));
    const CanvasDocument before = *s().document();
    run(invertTarget(s()));
    ASSERT_EQ(f.undoNames().back(), "Invert");
    EXPECT_EQ(pixelAt(this->layer(), 25, 5), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(this->layer(), 40, 5), (Pixel{64, 96, 128, 128})); // alpha − c, alpha kept
    EXPECT_EQ(pixelAt(this->layer(), 10, 5), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(this->layer(), 40, 30), (Pixel{64, 32, 0, 128}));
    EXPECT_TRUE(this->layer().effects);
    EXPECT_FALSE(this->layer().text);
    undo(s());
    EXPECT_EQ(*s().document(), before);

    s().setActiveLayerID(std::nullopt);
    EXPECT_FALSE(canInvert(s()));
}

TEST_F(SelectionPixelsTest, AUniformMaskInvertedInsideASelectionGrowsToTheLayer)
{
    ImageLayer layer = s().document()->layers.at(0);
    auto white = gfx::Bitmap::make(1, 1, gfx::PixelFormat::gray8);
    white->row(0)[0] = 255;
    layer.mask = LayerMask{};
    layer.mask->asset.image = std::move(*white).intoImage();
    f.open({layer});
    s().setIsMaskSelected(true);
    select(10, 10, 20, 10);
    run(invertTarget(s()));
    ASSERT_EQ(f.undoNames().back(), "Invert Mask");
    const gfx::ImageRef& mask = this->layer().mask->asset.image;
    ASSERT_EQ(mask->width(), 64);
    ASSERT_EQ(mask->height(), 48);
    EXPECT_EQ(mask->pixels().row(15)[15], 0);
    EXPECT_EQ(mask->pixels().row(5)[5], 255);
    EXPECT_EQ(this->layer().asset->image, s().document()->layers[0].asset->image);
}

// A move rounds its offset halves away from zero, moves pixels and outline
// together as one step (undo restores both), leaves transparency behind
// unless duplicating, and records nothing when it ends where it began.
TEST_F(SelectionPixelsTest, MovingSelectedPixelsIsOneStepWithTheOutline)
{
    struct Case {
        bool duplicate;
        gfx::Point drag;
        const char* name;
    };
    const Case cases[] = {{false, {0.5, -0.5}, "Move Pixels"}, {true, {10.4, 5.6}, "Duplicate Pixels"},
                          {false, {0.4, -0.4}, nullptr}};
    const Pixel kept{200, 100, 50, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "no move");
        select(10, 10, 10, 10);
        const CanvasDocument before = *s().document();
        const size_t entries = f.undoNames().size();
        ASSERT_EQ(beginSelectedPixelMove(s(), c.duplicate), CommandOutcome::done());
        EXPECT_EQ(beginSelectedPixelMove(s(), c.duplicate), CommandOutcome::nothingToDo()); // one at a time
        dragSelectedPixelMove(s(), c.drag);
        const gfx::Point offset{std::round(c.drag.x), std::round(c.drag.y)};
        EXPECT_EQ(selectionState(s()).pixelMove.get()->offset, offset);
        EXPECT_EQ(liveSelectionPath(s())->boundingBox(), gfx::Rect(10 + offset.x, 10 + offset.y, 10, 10));
        run(commitSelectedPixelMove(s()));
        EXPECT_FALSE(selectionState(s()).pixelMove.get());
        if (!c.name) {
            EXPECT_EQ(f.undoNames().size(), entries);
            EXPECT_EQ(*s().document(), before);
            continue;
        }
        ASSERT_EQ(f.undoNames().size(), entries + 1);
        EXPECT_EQ(f.undoNames().back(), c.name);
        EXPECT_EQ(s().document()->selection->path.boundingBox(), gfx::Rect(10 + offset.x, 10 + offset.y, 10, 10));
        EXPECT_EQ(pixelAt(layer(), 10, 10), (c.duplicate ? kept : Pixel{0, 0, 0, 0}));
        EXPECT_EQ(pixelAt(layer(), 19 + int(offset.x), 19 + int(offset.y)), kept);
        undo(s());
        EXPECT_EQ(*s().document(), before);
    }
}

TEST_F(SelectionPixelsTest, PixelMovesAreRefusedOnMasksAndWithoutASelection)
{
    EXPECT_EQ(beginSelectedPixelMove(s(), false), CommandOutcome::nothingToDo());
    select(10, 10, 10, 10);
    s().setIsMaskSelected(true);
    EXPECT_EQ(beginSelectedPixelMove(s(), false), CommandOutcome::nothingToDo());
    s().setIsMaskSelected(false);
    ASSERT_EQ(beginSelectedPixelMove(s(), false), CommandOutcome::done());
    dragSelectedPixelMove(s(), {5, 5});
    const CanvasDocument before = *s().document();
    cancelSelectedPixelMove(s());
    EXPECT_FALSE(selectionState(s()).pixelMove.get());
    EXPECT_EQ(*s().document(), before);
    EXPECT_EQ(liveSelectionPath(s())->boundingBox(), gfx::Rect(10, 10, 10, 10));
}

// The raster's picture of the layer (W × H premultiplied pixels): the stored
// image at sourceRect, each patch replacing what lies under it.
std::vector<uint8_t> flattened(const BrushStroke& raster, const gfx::ImageRef& stored, const std::vector<BrushPatch>& patches)
{
    const int64_t W = raster.width(), H = raster.height();
    std::vector<uint8_t> out(size_t(W * H * 4), 0);
    const auto put = [&](const gfx::ImageRef& image, const gfx::Rect& at) {
        const gfx::PixelView v = image->pixels();
        for (int64_t y = 0; y < int64_t(v.height); ++y)
            for (int64_t x = 0; x < int64_t(v.width); ++x) {
                const int64_t X = x + int64_t(at.minX()), Y = y + int64_t(at.minY());
                if (X < 0 || Y < 0 || X >= W || Y >= H) continue;
                std::copy_n(v.row(uint64_t(y)) + 4 * x, 4, out.data() + 4 * (Y * W + X));
            }
    };
    put(stored, raster.sourceRect());
    for (const BrushPatch& p : patches) put(p.image, p.rect);
    return out;
}

// A move of a layer without mask or effects is drawn as the layer without the
// lifted pixels plus one piece; those show exactly what the raster's tiles
// would, for soft selections, duplicates, later drags and pixels pushed past
// the canvas.
TEST_F(SelectionPixelsTest, OverlayPreviewShowsWhatTheRasterShows)
{
    auto bitmap = gfx::Bitmap::make(64, 48, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t a = uint8_t(120 + 2 * y);
            const Pixel p{gfx::premultiply(uint8_t(4 * x), a), gfx::premultiply(uint8_t(5 * y), a), 90, a};
            std::copy(p.begin(), p.end(), bitmap->row(y) + 4 * x);
        }
    ImageLayer gradient = layer();
    gradient.asset->image = std::move(*bitmap).intoImage();
    f.open({gradient});
    struct Case {
        const char* name;
        bool duplicate;
        std::vector<gfx::Point> drags;
    };
    const Case cases[] = {
        {"move", false, {{7, -3}, {20, 9}}},
        {"duplicate", true, {{-12, 5}}},
        {"past the canvas", false, {{50, 40}, {-70, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSelection(s(), DocumentSelection{test::rectPath(10.5, 8, 21, 17), true, 3}, "Rectangular Marquee");
        ASSERT_EQ(beginSelectedPixelMove(s(), c.duplicate), CommandOutcome::done());
        const auto& move = selectionState(s()).pixelMove.get();
        EXPECT_TRUE(canPreviewAsOverlay(*move));
        for (const gfx::Point drag : c.drags) {
            dragSelectedPixelMove(s(), drag);
            const gfx::Point applied = move->applied;
            const auto overlay = pixelMoveOverlay(s());
            ASSERT_TRUE(overlay);
            EXPECT_EQ(move->applied, applied) << "the raster is left alone";
            std::vector<BrushPatch> piece;
            if (overlay->lifted) piece.push_back(*overlay->lifted);
            const auto shown = flattened(*move->raster, overlay->base, piece);
            updatePixelMoveRaster(s());
            EXPECT_EQ(move->applied, move->offset);
            EXPECT_TRUE(shown == flattened(*move->raster, move->raster->source(), move->raster->patches()))
                << drag.x << "," << drag.y;
        }
        cancelSelectedPixelMove(s());
    }
}

// Masks and effects (shown or hidden) are drawn through the raster.
TEST_F(SelectionPixelsTest, LayersWithMaskOrEffectsAreNotPreviewedAsOverlay)
{
    ImageLayer masked = layer();
    masked.mask = uniformLayerMask(true);
    ImageLayer withEffects = layer();
    withEffects.effects = LayerEffects{};
    withEffects.effects->stroke = StrokeEffect{};
    withEffects.effects->stroke->enabled = false;
    for (const ImageLayer& l : {masked, withEffects}) {
        f.open({l});
        select(10, 10, 10, 10);
        ASSERT_EQ(beginSelectedPixelMove(s(), false), CommandOutcome::done());
        EXPECT_FALSE(canPreviewAsOverlay(*selectionState(s()).pixelMove.get()));
        dragSelectedPixelMove(s(), {4, 4});
        EXPECT_FALSE(pixelMoveOverlay(s()));
        cancelSelectedPixelMove(s());
    }
}

} // namespace
} // namespace lv
