/*
 * Checks how grid settings reach the stored defaults: assigning a value that raises no change
 * notice is still written, and assigning a whole appearance writes its fields in a fixed order.
 */
#include "guides/GuideState.h"
#include "support/SessionFixtures.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::NoticeCounter;
using test::SessionFixture;

TEST(SessionState, PersistedFieldsWriteOnEveryAssignment)
{
    SessionFixture f;
    EditorSession& s = f.s();
    NoticeCounter notices(guideState(s).showsGrid.changed());
    setShowsGrid(s, false);
    EXPECT_EQ(notices.count, 0);
    EXPECT_EQ(f.defaults->writes, (std::vector<std::string>{"tool.grid"}));

    GridAppearance appearance = guideState(s).gridAppearance.get();
    appearance.opacity = 80;
    setGridAppearance(s, appearance);
    // Only the opacity was changed, yet all four appearance keys are written after the earlier
    // one.
    EXPECT_EQ(f.defaults->writes, (std::vector<std::string>{"tool.grid", "tool.gridColor", "tool.gridCustomColor",
                                                             "tool.gridStyle", "tool.gridOpacity"}));
}

} // namespace
} // namespace lv
