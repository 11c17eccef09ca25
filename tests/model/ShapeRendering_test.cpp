#include "model/ShapeRendering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {

uint8_t alphaAt(const gfx::ImageRef& image, int x, int y) { return image->pixels().row(y)[x * 4 + 3]; }

LayerShapeStyle rectangle(double radius)
{
    LayerShapeStyle s;
    s.kind = ShapeKind::rectangle;
    s.red = 1;
    s.cornerRadius = radius;
    return s;
}

TEST(ShapeRendering, CornerRadiusIsLimitedToHalfTheShorterSide)
{
    // Radius 500 in 100 × 40 draws as radius 20: the corner pixel is clear,
    // the middle of the left edge is covered (a radius of 20 reaches it).
    const auto image = renderShapeImage(rectangle(500), 100, 40);
    ASSERT_TRUE(image);
    EXPECT_EQ(alphaAt(*image, 0, 0), 0);
    EXPECT_GT(alphaAt(*image, 0, 20), 240);
    EXPECT_EQ(alphaAt(*image, 3, 3), 0);
    EXPECT_EQ(alphaAt(*image, 50, 0), 255);

    // A negative radius, or none, draws sharp corners.
    for (double radius : {-5.0, 0.0, std::nan("")}) {
        const auto sharp = renderShapeImage(rectangle(radius), 100, 40);
        ASSERT_TRUE(sharp) << radius;
        EXPECT_EQ(alphaAt(*sharp, 0, 0), 255) << radius;
    }
    EXPECT_EQ(makeShapePath(ShapeKind::rectangle, gfx::Rect(0, 0, 100, 40), -5).elements().size(), 5u);
}

TEST(ShapeRendering, LinesAreAtLeastOnePixelWideWithRoundCaps)
{
    LayerShapeStyle line;
    line.kind = ShapeKind::line;
    line.lineWidth = 0.5;
    line.start = gfx::Point{0, 0.5};
    line.end = gfx::Point{1, 0.5};
    // A horizontal line through the middle of a 20 × 9 picture, one pixel
    // wide: row 4 is covered from edge to edge, rows 3 and 5 are not.
    const auto thin = renderShapeImage(line, 20, 9);
    ASSERT_TRUE(thin);
    EXPECT_EQ(alphaAt(*thin, 10, 4), 255);
    EXPECT_EQ(alphaAt(*thin, 10, 3), 0);
    EXPECT_EQ(alphaAt(*thin, 10, 5), 0);

    // Without ends the line runs from the inset top-left corner to the inset
    // bottom-right one.
    LayerShapeStyle diagonal;
    diagonal.kind = ShapeKind::line;
    diagonal.lineWidth = 4;
    const auto image = renderShapeImage(diagonal, 40, 40);
    ASSERT_TRUE(image);
    EXPECT_EQ(alphaAt(*image, 2, 2), 255);
    EXPECT_EQ(alphaAt(*image, 37, 37), 255);
    EXPECT_EQ(alphaAt(*image, 37, 2), 0);
}

TEST(ShapeRendering, EllipsesFillTheirBox)
{
    LayerShapeStyle ellipse;
    ellipse.kind = ShapeKind::ellipse;
    ellipse.blue = 1;
    const auto image = renderShapeImage(ellipse, 60, 30);
    ASSERT_TRUE(image);
    EXPECT_EQ(alphaAt(*image, 30, 15), 255);
    EXPECT_EQ(alphaAt(*image, 1, 1), 0);
    EXPECT_EQ((*image)->pixels().row(15)[30 * 4 + 2], 255);
}

TEST(ShapeRendering, RefusesNumbersThatAreNotFinite)
{
    LayerShapeStyle style = rectangle(0);
    style.green = std::nan("");
    EXPECT_FALSE(renderShapeImage(style, 10, 10));
    LayerShapeStyle line;
    line.kind = ShapeKind::line;
    line.end = gfx::Point{INFINITY, 0};
    EXPECT_FALSE(renderShapeImage(line, 10, 10));
    EXPECT_FALSE(renderShapeImage(rectangle(0), 30000, 30000)); // 900,000,000 pixels
}

} // namespace
} // namespace lv
