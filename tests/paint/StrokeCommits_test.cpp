// A finished stroke raster as its target's new pixels: the raster for the
// paint target, the undo names, staleness, layers grown with their masks, and
// the flattening commit of raster edits.

#include "paint/StrokeCommits.h"

#include "history/HistoryCommands.h"
#include "kernels/WorkMemory.h"
#include "model/MaskPlacement.h"
#include "model/PixelBudget.h"
#include "paint/StrokeRaster.h"
#include "support/CoroutineHelpers.h"
#include "support/LayerCommandFixture.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::pixelLayer;

gfx::ImageRef grayImage(int w, int h, uint8_t v)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::gray8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->row(y)[x] = v;
    return std::move(*bitmap).intoImage();
}

LayerMask maskOf(const gfx::ImageRef& gray)
{
    LayerMask mask;
    mask.asset = *makeMaskAsset(gray);
    return mask;
}

BrushSettings hardBrush(double diameter = 6)
{
    BrushSettings s;
    s.diameter = diameter;
    s.hardness = 1;
    return s;
}

class StrokeCommits : public test::LayerCommandTest {
protected:
    void SetUp() override
    {
        open({pixelLayer("A", 20, 20, 30, 30), pixelLayer("B", 0, 0, 100, 80)});
        select({"A"});
    }

    std::unique_ptr<BrushStroke> strokeOn(const std::string& name, BrushSettings settings = hardBrush(),
                                          bool coversCanvas = true)
    {
        auto stroke = makeBrushStroke(session, layer(name), settings, coversCanvas);
        if (!stroke) throw std::runtime_error(stroke.error().message());
        return std::move(*stroke);
    }

    static void paintAt(BrushStroke& stroke, gfx::Point p)
    {
        ASSERT_TRUE(stroke.addPoint(p));
        ASSERT_TRUE(stroke.finishPath());
    }

    Expected<void, PaintError> commitRaster(std::shared_ptr<BrushStroke> stroke, std::string name)
    {
        auto task = commitRasterEdit(session, std::move(stroke), std::move(name));
        auto started = test::start(std::move(task));
        while (!started.done()) drainMainThreadQueue();
        return started.value();
    }
};

TEST_F(StrokeCommits, TheUndoNameFollowsWhatTheStrokeDid)
{
    struct Case {
        const char* name;
        std::function<void(BrushSettings&)> settings;
        std::function<void(BrushStroke&)> stroke;
    };
    const auto none = [](auto&) {};
    const Case cases[] = {
        {"Brush Stroke", none, none},
        {"Erase", [](BrushSettings& s) { s.erasing = true; }, [](BrushStroke& s) { s.isBlur = true; }},
        {"Blur", none, [](BrushStroke& s) {
             s.isBlur = true;
             s.setClone(CloneSource{});
         }},
        {"Clone Stamp", none, [](BrushStroke& s) { s.setClone(CloneSource{}); }},
        {"Spot Healing", [](BrushSettings& s) { s.healing = true; }, none},
        {"Liquify", none, [](BrushStroke& s) { s.editName = "Liquify"; }},
    };
    for (const Case& c : cases) {
        BrushSettings settings = hardBrush();
        c.settings(settings);
        auto stroke = strokeOn("A", settings);
        c.stroke(*stroke);
        EXPECT_EQ(paintStrokeName(*stroke), c.name);
    }
    session.project.document.modify([](auto& d) { d->layers[0].mask = maskOf(grayImage(30, 30, 255)); });
    session.setIsMaskSelected(true);
    BrushSettings eraser = hardBrush();
    eraser.erasing = true;
    EXPECT_EQ(paintStrokeName(*strokeOn("A", eraser)), "Paint Mask");
}

TEST_F(StrokeCommits, APaintStrokeIsOneUndoStepThatRestoresTheLayer)
{
    const ImageLayer before = layer("A");
    auto stroke = strokeOn("A");
    paintAt(*stroke, {30, 30});
    ASSERT_TRUE(commitPaintStroke(session, *stroke));
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Brush Stroke"});
    EXPECT_NE(layer("A").asset->image, before.asset->image);
    EXPECT_TRUE(layer("A").asset->raster);
    undo(session);
    EXPECT_EQ(layer("A"), before);
    EXPECT_EQ(layer("A").asset->image, before.asset->image);
}

TEST_F(StrokeCommits, AStaleCommitIsDropped)
{
    auto moved = strokeOn("A");
    paintAt(*moved, {30, 30});
    session.project.document.modify([](auto& d) { d->layers[0].transform.origin.x += 1; });
    ASSERT_TRUE(commitPaintStroke(session, *moved));

    auto replaced = strokeOn("A");
    paintAt(*replaced, {30, 30});
    session.project.document.modify([](auto& d) { d->layers[0].asset->image = test::blankImage(30, 30); });
    ASSERT_TRUE(commitPaintStroke(session, *replaced));

    auto gone = strokeOn("A");
    paintAt(*gone, {30, 30});
    session.project.document.modify([](auto& d) { d->layers.erase(d->layers.begin()); });
    ASSERT_TRUE(commitPaintStroke(session, *gone));
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(StrokeCommits, PaintingATextLayerKeepsItsLookButNotItsText)
{
    session.project.document.modify([](auto& d) {
        ImageLayer& a = d->layers[0];
        a.text = LayerText{};
        a.opacity = 0.5;
        a.blendMode = LayerBlendMode::multiply;
        a.isVisible = true;
        a.effects = LayerEffects{};
    });
    auto stroke = strokeOn("A");
    paintAt(*stroke, {30, 30});
    ASSERT_TRUE(commitPaintStroke(session, *stroke));
    const ImageLayer& painted = layer("A");
    EXPECT_FALSE(painted.text);
    EXPECT_FALSE(painted.shape);
    EXPECT_EQ(painted.opacity, 0.5);
    EXPECT_EQ(painted.blendMode, LayerBlendMode::multiply);
    EXPECT_TRUE(painted.effects);
    EXPECT_EQ(painted.name, "A");
}

TEST_F(StrokeCommits, AGridMaskGrowsWithTheLayerAndAPlacedOneStays)
{
    session.project.document.modify([](auto& d) { d->layers[0].mask = maskOf(grayImage(30, 30, 60)); });
    auto stroke = strokeOn("A");
    paintAt(*stroke, {80, 70}); // beyond the layer's pixels (20..50)
    ASSERT_TRUE(commitPaintStroke(session, *stroke));
    const ImageLayer& grown = layer("A");
    EXPECT_EQ(grown.transform.origin, (gfx::Point{20, 20}));
    const gfx::ImageRef mask = grown.mask->asset.image;
    ASSERT_EQ(mask->width(), int(grown.transform.size.width));
    EXPECT_FALSE(grown.mask->placement);
    EXPECT_EQ(mask->pixels().row(5)[5], 60);
    EXPECT_EQ(mask->pixels().row(50)[60], 255);

    // A mask with its own placement is not touched by painting the pixels.
    LayerMask placed = maskOf(grayImage(30, 30, 60));
    placed.placement = layer("A").transform;
    session.project.document.modify([&](auto& d) { d->layers[0].mask = placed; });
    auto again = strokeOn("A");
    paintAt(*again, {5, 5});
    ASSERT_TRUE(commitPaintStroke(session, *again));
    EXPECT_EQ(layer("A").mask, placed);
}

TEST_F(StrokeCommits, AMaskStrokeBeyondTheLayerGivesTheMaskAPlacement)
{
    session.project.document.modify([](auto& d) { d->layers[0].mask = maskOf(grayImage(30, 30, 255)); });
    session.setIsMaskSelected(true);
    BrushSettings black = hardBrush(6);
    // Within the mask's own grid (as the clone stamp paints masks).
    auto inside = strokeOn("A", black, /*coversCanvas*/ false);
    paintAt(*inside, {30, 30});
    ASSERT_TRUE(commitPaintStroke(session, *inside));
    EXPECT_FALSE(layer("A").mask->placement);

    auto beyond = strokeOn("A", black);
    paintAt(*beyond, {80, 70});
    ASSERT_TRUE(commitPaintStroke(session, *beyond));
    EXPECT_TRUE(layer("A").mask->placement);
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Paint Mask", "Paint Mask"}));
}

TEST_F(StrokeCommits, AResultNoProjectCouldHoldIsRefusedWithTheLimitsMessage)
{
    // 30 pixels shown 299,000 document pixels wide, reaching into a wide
    // canvas at its left edge: painting beyond them would make the layer
    // wider than 300,000 document pixels.
    session.project.document.modify([](auto& d) {
        d->width = 30'000;
        d->height = 30'000;
        ImageLayer& a = d->layers[0];
        a.transform.origin = {-298'990, -149'000};
        a.transform.size = {299'000, 299'000};
    });
    auto stroke = strokeOn("A", hardBrush(2000));
    paintAt(*stroke, {5'003, 5'483}); // the centre of the pixel right of the layer's
    const auto committed = commitPaintStroke(session, *stroke);
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().code, PaintError::Code::tooLarge);
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(StrokeCommits, TheRasterForTheTargetGetsThePixelsTheRestLeaves)
{
    const int64_t budget = documentPixelBudget();
    auto pixels = strokeOn("A");
    EXPECT_EQ(pixels->pixelLimit, budget - 100 * 80);
    EXPECT_EQ(pixels->memoryLimit, int64_t(kernels::workMemoryLimit())); // bytes, apart from the pixels
    EXPECT_FALSE(pixels->selectionClip);

    gfx::Path square;
    square.addRect(gfx::Rect(10, 10, 20, 20));
    session.project.document.modify([&](auto& d) {
        d->layers[0].mask = maskOf(grayImage(30, 30, 255));
        d->layers[1].mask = maskOf(grayImage(50, 50, 255));
        d->selection = DocumentSelection{square, false, 0};
    });
    auto withMask = strokeOn("A");
    EXPECT_EQ(withMask->pixelLimit, budget - 100 * 80);
    ASSERT_TRUE(withMask->selectionClip);
    EXPECT_EQ(withMask->selectionClip->rect.x, 9);
    session.setIsMaskSelected(true);
    EXPECT_EQ(strokeOn("A")->pixelLimit, budget - 50 * 50);

    session.project.document.set(std::nullopt);
    auto none = makeBrushStroke(session, pixelLayer("C"), hardBrush(), true);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, PaintError::Code::tooLarge);
}

TEST_F(StrokeCommits, ARasterEditIsFlattenedWhileTheSessionIsBusy)
{
    session.project.document.modify([](auto& d) { d->layers[0].mask = maskOf(grayImage(30, 30, 60)); });
    std::shared_ptr<BrushStroke> stroke = strokeOn("A");
    ASSERT_TRUE(stroke->fillSelection(false, gfx::Color{1, 0, 0, 1}));
    auto task = commitRasterEdit(session, stroke, "Fill");
    auto started = test::start(std::move(task));
    EXPECT_TRUE(session.busy.isProjectBusy.get());
    while (!started.done()) drainMainThreadQueue();
    ASSERT_TRUE(started.value());
    EXPECT_FALSE(session.busy.isProjectBusy.get());
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Fill"});
    // The fill covers the canvas; the mask grew with the pixels, white outside.
    const ImageLayer& filled = layer("A");
    EXPECT_EQ(filled.transform.origin, (gfx::Point{0, 0}));
    EXPECT_EQ(filled.transform.size, (gfx::Size{100, 80}));
    EXPECT_FALSE(filled.asset->raster);
    const gfx::PixelView mask = filled.mask->asset.image->pixels();
    EXPECT_EQ(mask.row(25)[25], 60);
    EXPECT_EQ(mask.row(5)[5], 255);
}

TEST_F(StrokeCommits, ARasterEditWhoseLayerMovedMeanwhileIsDroppedQuietly)
{
    std::shared_ptr<BrushStroke> stroke = strokeOn("A");
    ASSERT_TRUE(stroke->fillSelection(false, gfx::Color{1, 0, 0, 1}));
    auto task = commitRasterEdit(session, stroke, "Fill");
    auto started = test::start(std::move(task));
    session.project.document.modify([](auto& d) { d->layers[0].transform.origin.x += 3; });
    while (!started.done()) drainMainThreadQueue();
    EXPECT_TRUE(started.value());
    EXPECT_FALSE(session.busy.isProjectBusy.get());
    EXPECT_TRUE(undoNames().empty());
}

} // namespace
} // namespace lv
