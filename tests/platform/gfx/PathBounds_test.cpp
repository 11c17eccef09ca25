#include "platform/gfx/PathBounds.h"

#include <gtest/gtest.h>

namespace lv::gfx {

TEST(PathBounds, CurvesCountTheirExtremesNotTheirControlPoints)
{
    Path cubic;
    cubic.moveTo({0, 0});
    cubic.curveTo({0, 100}, {100, 100}, {100, 0}); // peaks at y = 75
    const Rect b = pathOutlineBounds(cubic);
    EXPECT_DOUBLE_EQ(b.maxY(), 75);
    EXPECT_DOUBLE_EQ(b.width(), 100);
    EXPECT_DOUBLE_EQ(cubic.boundingBox().maxY(), 100);

    Path quad;
    quad.moveTo({0, 0});
    quad.quadCurveTo({50, 100}, {100, 0}); // peaks at y = 50
    EXPECT_EQ(pathOutlineBounds(quad), Rect(0, 0, 100, 50));
}

TEST(PathBounds, RectanglesLinesAndEmptyPaths)
{
    Path rect;
    rect.addRect(Rect(10, 20, 30, 40));
    EXPECT_EQ(pathOutlineBounds(rect), Rect(10, 20, 30, 40));

    Path line;
    line.moveTo({5, 5});
    line.lineTo({15, 5});
    EXPECT_EQ(pathOutlineBounds(line), Rect(5, 5, 10, 0));

    EXPECT_TRUE(pathOutlineBounds(Path()).isNull());
}

} // namespace lv::gfx
