/*
 * Checks that the brush's symbol follows the paint or erase mode read from the session, while the
 * clone stamp's stays the same in both modes.
 */
#include "tools/ToolSymbols.h"

#include "paint/PaintState.h"
#include "platform/system/Scheduler.h"
#include "session/EditorSession.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

TEST(ToolSymbols, TheBrushButtonFollowsTheEraseMode)
{
    // Must outlive the session, which is given its address.
    ManualScheduler scheduler;
    EditorSession session(EditorSession::Options{&scheduler, nullptr});
    EXPECT_EQ(toolSymbolName(session, NavigationTool::brush), "paintbrush.pointed");
    paintState(session).brushMode.set(BrushToolMode::erase);
    EXPECT_EQ(toolSymbolName(session, NavigationTool::brush), "eraser");
    EXPECT_EQ(toolSymbolName(session, NavigationTool::cloneStamp), "seal");
    paintState(session).brushMode.set(BrushToolMode::paint);
    EXPECT_EQ(toolSymbolName(session, NavigationTool::cloneStamp), "seal");
}

} // namespace
} // namespace lv
