#pragma once
// A gradient being dragged, for tests of the gradient edit and of what shows
// it: the steps of a drag on the canvas, and a white 100 × 80 layer "White"
// under the gradient tool with the foreground red and the background blue.

#include "paint/GradientTool.h"
#include "paint/PaintState.h"
#include "paint/PaintTools.h"
#include "platform/system/MainThread.h"
#include "support/CoroutineHelpers.h"
#include "support/LayerCommandFixture.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace lv::test {

// Moves the open gradient's end as a drag on the canvas does.
inline void moveGradientEnd(EditorSession& session, gfx::Point end)
{
    paintState(session).gradientEdit.modify([&](std::shared_ptr<GradientEdit>& g) {
        auto moved = std::make_shared<GradientEdit>(*g);
        moved->end = end;
        g = std::move(moved);
    });
    refreshGradientEdit(session);
}

inline gfx::ImageRef opaqueWhiteImage(int width, int height)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    if (!bitmap) throw std::runtime_error(bitmap.error().message);
    for (int y = 0; y < height; ++y) std::memset(bitmap->row(y), 255, size_t(width) * 4);
    return std::move(*bitmap).intoImage();
}

class GradientEditTest : public LayerCommandTest {
protected:
    // Opens "White", selected, under the gradient tool with these settings.
    void openWhiteLayer(const GradientSettings& settings)
    {
        ImageLayer white =
            ImageLayer::fromImportedImage(ImportedImage{opaqueWhiteImage(100, 80), nullptr, "White", nullptr}, 0, 0);
        white.name = "White";
        open({white});
        select({"White"});
        session.target.tool.set(NavigationTool::gradient);
        BrushSettings brush = paintState(session).brushSettings.get();
        brush.red = 1, brush.green = 0, brush.blue = 0;
        setBrushSettings(session, brush);
        setBackgroundColor(session, PaletteColor{0, 0, 1});
        setGradientSettings(session, settings);
    }

    void commitGradient()
    {
        auto task = commitGradientEdit(session);
        auto started = test::start(std::move(task));
        while (!started.done()) drainMainThreadQueue();
    }
};

} // namespace lv::test
