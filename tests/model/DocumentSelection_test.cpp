/*
 * Checks when selections count as empty and how they compare, first for one held as a path and
 * then for a clip held as an integer rectangle with a coverage image. A path selection is empty
 * when its outline encloses no area, and two are equal only when their paths match as drawn and
 * their other two fields agree. A clip compares its coverage by image object, not by size or
 * format.
 */
#include "model/DocumentSelection.h"

#include <gtest/gtest.h>

namespace lv {

namespace {

gfx::Path rectPath(double x, double y, double w, double h)
{
    gfx::Path p;
    p.addRect(gfx::Rect(x, y, w, h));
    return p;
}

} // namespace

TEST(SelectionMode, RawValues)
{
    EXPECT_EQ(rawValue(SelectionMode::replace), "New");
    EXPECT_EQ(rawValue(SelectionMode::add), "Add");
    EXPECT_EQ(rawValue(SelectionMode::subtract), "Subtract");
    EXPECT_EQ(parseSelectionMode("New"), SelectionMode::replace);
    EXPECT_FALSE(parseSelectionMode("Replace"));
}

TEST(DocumentSelection, Emptiness)
{
    gfx::Path line;
    line.moveTo({0, 5});
    line.lineTo({20, 5});
    gfx::Path flatCurve; // control points off the axis, but the curve runs back along x = 3
    flatCurve.moveTo({3, 0});
    flatCurve.quadCurveTo({3, 10}, {3, 0});
    gfx::Path bulge; // the outline itself has area only through its curve
    bulge.moveTo({0, 0});
    bulge.curveTo({0, 8}, {10, 8}, {10, 0});
    bulge.closeSubpath();

    struct Case { const char* name; gfx::Path path; bool empty; };
    // The end points of the bulge all lie on y = 0, so a check of end points alone would call it
    // empty. The flat curve is the opposite case: it has elements and a control point 10 units
    // away, yet encloses nothing.
    const Case cases[] = {
        {"no elements", {}, true},
        {"a straight line", line, true},
        {"a degenerate curve", flatCurve, true},
        {"a rectangle", rectPath(10, 10, 20, 20), false},
        {"a curved outline", bulge, false},
    };
    for (const Case& c : cases) EXPECT_EQ((DocumentSelection{c.path, true, 0}.isEmpty()), c.empty) << c.name;
}

TEST(DocumentSelection, Equality)
{
    const DocumentSelection a{rectPath(10, 10, 20, 20), true, 0};
    EXPECT_EQ(a, (DocumentSelection{rectPath(10, 10, 20, 20), true, 0}));
    EXPECT_NE(a, (DocumentSelection{rectPath(10, 10, 20, 21), true, 0}));
    EXPECT_NE(a, (DocumentSelection{rectPath(10, 10, 20, 20), false, 0}));
    EXPECT_NE(a, (DocumentSelection{rectPath(10, 10, 20, 20), true, 3}));

    // The same area drawn from another corner is a different path.
    gfx::Path other;
    other.moveTo({30, 30});
    other.lineTo({10, 30});
    other.lineTo({10, 10});
    other.lineTo({30, 10});
    other.closeSubpath();
    EXPECT_NE(a, (DocumentSelection{other, true, 0}));
}

TEST(SelectionClip, EmptyClipAndIdentity)
{
    const SelectionClip none = SelectionClip::empty();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.rect, gfx::IntRect{});
    EXPECT_FALSE(none.coverage);

    auto bitmap = gfx::Bitmap::make(22, 22, gfx::PixelFormat::gray8);
    const gfx::ImageRef coverage = std::move(*bitmap).intoImage();
    const SelectionClip clip{{9, 9, 22, 22}, coverage};
    EXPECT_FALSE(clip.isEmpty());
    EXPECT_EQ(clip, (SelectionClip{{9, 9, 22, 22}, coverage}));
    auto other = gfx::Bitmap::make(22, 22, gfx::PixelFormat::gray8);
    // This bitmap has the same size and format as the first, but the clips differ because each
    // holds its own image object.
    EXPECT_NE(clip, (SelectionClip{{9, 9, 22, 22}, std::move(*other).intoImage()}));
}

} // namespace lv
