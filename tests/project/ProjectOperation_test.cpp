/*
 * Checks when a project operation may take the session's gate and what it settles first. Beginning
 * one either refuses and leaves the busy flag clear, or sets the flag until endProjectOperation; a
 * file request waits as a coroutine under the same conditions. Open edits that belong to the
 * document block both, whereas a crop frame is dropped and an open transform is committed.
 */
#include "adjustments/AdjustmentState.h"
#include "filters/FilterState.h"
#include "paint/PaintState.h"
#include "project/ProjectOperation.h"
#include "selection/SelectionState.h"
#include "session/Waiting.h"
#include "support/SessionFixtures.h"
#include "transform/TransformState.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lv {
namespace {

using test::SessionFixture;

// The name is taken by value because the coroutine may outlive the caller's string. The log is a
// reference, so it has to live until the request has finished.
QCoro::Task<> awaitFileRequest(EditorSession& s, std::vector<std::string>& log, std::string name)
{
    const bool ok = co_await waitForFileRequest(s);
    log.push_back(name + (ok ? " ran" : " gone"));
}

// Open edits that hold state about the document keep project operations and
// file requests out until somebody settles them; isIdle alone would not.
TEST(ProjectOperation, WaitsForOpenEditsOnTheDocument)
{
    const std::vector<std::pair<const char*, std::function<void(EditorSession&)>>> edits = {
        {"gradient", [](EditorSession& s) { paintState(s).gradientEdit.set(std::make_shared<GradientEdit>()); }},
        {"pixel move", [](EditorSession& s) { selectionState(s).pixelMove.set(std::make_shared<PixelMove>()); }},
        {"hue/saturation", [](EditorSession& s) { adjustmentState(s).hueSaturation.set(std::make_shared<HueSaturationEdit>()); }},
        {"filter", [](EditorSession& s) { filterState(s).filterEdit.set(std::make_shared<FilterEdit>()); }},
    };
    for (const auto& [name, open] : edits) {
        SCOPED_TRACE(name);
        SessionFixture f;
        f.open({test::makeLayer()});
        open(f.s());
        EXPECT_TRUE(f.s().isIdle());
        EXPECT_FALSE(beginProjectOperation(f.s()));
        EXPECT_FALSE(f.s().busy.isProjectBusy.get());

        std::vector<std::string> log;
        awaitFileRequest(f.s(), log, "request");
        drainMainThreadQueue();
        EXPECT_TRUE(log.empty());
        // Clears the four kinds in every row, so the loop need not know which one the row opened.
        // The waiting request resumes when the queue is drained, not inside the set.
        paintState(f.s()).gradientEdit.set(nullptr);
        selectionState(f.s()).pixelMove.set(nullptr);
        adjustmentState(f.s()).hueSaturation.set(nullptr);
        filterState(f.s()).filterEdit.set(nullptr);
        drainMainThreadQueue();
        EXPECT_EQ(log, (std::vector<std::string>{"request ran"}));
        EXPECT_TRUE(beginProjectOperation(f.s()));
        EXPECT_TRUE(f.s().busy.isProjectBusy.get());
        endProjectOperation(f.s());
    }
}

TEST(ProjectOperation, DropsTheCropFrameAndCommitsAnOpenTransform)
{
    SessionFixture f;
    f.open({test::makeLayer()});
    EditorSession& s = f.s();
    TransformEdit edit;
    edit.layerID = f.layer(0).id;
    edit.draft = f.layer(0).transform;
    // Differs from the layer's own origin, so finding {5, 5} on the layer afterwards proves that
    // the draft was committed and not dropped.
    edit.draft.origin = {5, 5};
    transformState(s).transformEdit.set(edit);
    transformState(s).cropRect.set(gfx::Rect(0, 0, 10, 10));
    ASSERT_TRUE(beginProjectOperation(s));
    EXPECT_FALSE(transformState(s).cropRect.get());
    EXPECT_FALSE(transformState(s).transformEdit.get());
    EXPECT_EQ(f.layer(0).transform.origin, (gfx::Point{5, 5}));
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Transform Layer"}));
    EXPECT_FALSE(beginProjectOperation(s)) << "a second operation waits for the first";
}

} // namespace
} // namespace lv
