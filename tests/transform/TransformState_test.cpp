#include "support/SessionFixtures.h"
#include "transform/TransformState.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::SessionFixture;

TEST(SessionState, TurningSnappingOffClearsTheSnapLinesEvenWhenAlreadyOff)
{
    SessionFixture f;
    EditorSession& s = f.s();
    int refreshes = 0;
    s.notices.refreshCanvasPreview.set([&] { ++refreshes; });
    setSnappingEnabled(s, false);
    transformState(s).snapGuides.set(SnapLines{{1}, {2}});
    setSnappingEnabled(s, false);
    EXPECT_TRUE(transformState(s).snapGuides->xs.empty());
    EXPECT_TRUE(transformState(s).snapGuides->ys.empty());
    EXPECT_EQ(refreshes, 2);
}

} // namespace
} // namespace lv
