// A gradient being dragged on the graphics-processor canvas is drawn there
// from its settings, so its frames leave the stroke's tiles unfilled; a
// frame of the processor, or the commit, fills them.

#include "canvas/CanvasFrameSources.h"

#include "paint/GradientTool.h"
#include "paint/PaintState.h"
#include "support/GradientEditFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace lv {
namespace {

std::vector<uint8_t> bytesOf(const gfx::Image& image)
{
    std::vector<uint8_t> out;
    for (int64_t y = 0; y < image.height(); ++y) {
        const uint8_t* row = image.pixels().row(uint64_t(y));
        out.insert(out.end(), row, row + image.width() * 4);
    }
    return out;
}

class GradientFrameFill : public test::GradientEditTest {
protected:
    void SetUp() override
    {
        openWhiteLayer(GradientSettings{GradientShape::radial, GradientStyle::foregroundToBackground, false, 0.8});
    }

    void dragTo(gfx::Point end) { test::moveGradientEnd(session, end); }
    CanvasFrameInput frame(CanvasFrameUse use)
    {
        return canvasFrameInput(session, std::nullopt, gfx::Rect(0, 0, 200, 160), {}, {}, use);
    }
    bool filled() const
    {
        const auto& edit = paintState(session).gradientEdit.get();
        return edit && edit->filled.has_value() && !edit->raster->patches().empty();
    }
};

// Frames of each kind during a drag, then the commit: only the processor's
// frames (and a gradient the graphics processor cannot draw itself, or one
// on a layer with effects, whose live effects render from the tiles) fill
// the tiles, and the committed pixels are the same whichever frames came
// before.
TEST_F(GradientFrameFill, OnlyTheProcessorsFramesAndTheCommitFillTheTiles)
{
    struct Case {
        const char* name;
        std::vector<CanvasFrameUse> frames;
        bool selection; // a selection limits it: the graphics processor draws it from its settings all the same
        bool filledBeforeCommit;
        bool effects = false; // the layer has a drop shadow
    };
    using U = CanvasFrameUse;
    const Case cases[] = {
        {"graphics processor only", {U::graphicsProcessor, U::graphicsProcessor}, false, false},
        {"no frame", {}, false, false},
        {"processor only", {U::processor, U::processor}, false, true},
        {"a processor frame between", {U::graphicsProcessor, U::processor, U::graphicsProcessor}, false, true},
        {"within a selection", {U::graphicsProcessor}, true, false},
        {"within a selection, a processor frame between", {U::graphicsProcessor, U::processor}, true, true},
        {"on a layer with effects", {U::graphicsProcessor, U::graphicsProcessor}, false, true, true},
    };
    std::vector<uint8_t> reference;
    for (const Case& c : cases) {
        session.project.document.modify([&](auto& d) {
            d->selection.reset();
            for (ImageLayer& l : d->layers) {
                l.effects.reset();
                if (c.effects && l.name == "White") {
                    l.effects = LayerEffects{};
                    l.effects->addNew(LayerEffectKind::shadow, PaletteColor{});
                }
            }
            if (c.selection) {
                gfx::Path square;
                square.addRect(gfx::Rect(0, 0, 100, 80));
                d->selection = DocumentSelection{square, false, 0};
            }
        });
        beginGradientDrag(session, {30, 20});
        ASSERT_TRUE(paintState(session).gradientEdit.get()) << c.name;
        double x = 40;
        for (const CanvasFrameUse use : c.frames) {
            dragTo({x, 50});
            x += 15;
            const CanvasFrameInput in = frame(use);
            ASSERT_FALSE(in.live.strokes.empty()) << c.name;
            EXPECT_TRUE(in.live.strokes.front().gradient.has_value()) << c.name;
        }
        EXPECT_EQ(filled(), c.filledBeforeCommit) << c.name;
        dragTo({80, 70});
        commitGradient();
        ASSERT_FALSE(paintState(session).gradientEdit.get()) << c.name;
        const std::vector<uint8_t> pixels = bytesOf(*layer("White").asset->image);
        if (!c.selection) {
            if (reference.empty())
                reference = pixels;
            else
                EXPECT_EQ(pixels, reference) << c.name << ": the committed gradient differs";
        }
        EXPECT_NE(pixels, bytesOf(*test::opaqueWhiteImage(100, 80))) << c.name << ": nothing committed";
        undoAll();
    }
}

} // namespace
} // namespace lv
