#pragma once
// A stroke caught while it finishes: the painting's commit worker, where a
// finished stroke is healed and its result laid out, is held until released,
// so a test can act between mouse-up and the stroke being stored. And a
// session ready to paint red across one layer.

#include "model/ModelFixtures.h"
#include "paint/PaintState.h"
#include "paint/PaintTools.h"
#include "paint/StrokeCommits.h"
#include "platform/system/SerialWorker.h"
#include "session/EditorSession.h"

#include <array>
#include <memory>
#include <semaphore>

namespace lv::test {

class HeldCommitWorker {
public:
    HeldCommitWorker() { brushCommitWorker().post([gate = gate_] { gate->acquire(); }); }
    ~HeldCommitWorker() { release(); }
    HeldCommitWorker(const HeldCommitWorker&) = delete;
    HeldCommitWorker& operator=(const HeldCommitWorker&) = delete;

    void release()
    {
        if (released_) return;
        released_ = true;
        gate_->release();
    }

private:
    std::shared_ptr<std::binary_semaphore> gate_ = std::make_shared<std::binary_semaphore>(0);
    bool released_ = false;
};

// A 64 × 48 document whose one layer, "Paint", covers it, active, under a
// hard red brush of 10 pixels.
inline void openForPainting(EditorSession& session)
{
    CanvasDocument document = makeDocument({ImageLayer::fromImportedImage(makeAsset(64, 48, "Paint"), 0, 0)});
    document.layers[0].name = "Paint";
    session.project.document.set(std::move(document));
    session.setActiveLayerID(session.document()->layers[0].id);
    session.target.tool.set(NavigationTool::brush);
    BrushSettings brush = paintState(session).brushSettings.get();
    brush.diameter = 10, brush.hardness = 1, brush.opacity = 1, brush.smoothing = 0;
    brush.red = 1, brush.green = 0, brush.blue = 0;
    setBrushSettings(session, brush);
}

// Mouse-down, a drag across the layer's middle and mouse-up.
inline void strokeAcross(EditorSession& session)
{
    beginPaintStroke(session, {10, 24});
    extendPaintStroke(session, {50, 24});
    endPaintStroke(session);
}

// The layer's pixel at (32, 24), on the stroke's path.
inline std::array<uint8_t, 4> paintedPixel(const EditorSession& session)
{
    const auto pixels = session.document()->layers[0].asset->image->tryPixels();
    if (!pixels) return {};
    const uint8_t* p = pixels->row(24) + 4 * 32;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace lv::test
