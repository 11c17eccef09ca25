#include "ui/widgets/Symbols.h"
#include "ui/widgets/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

// The rows and columns of the picture that hold anything drawn.
QRect drawnArea(const QImage& image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) area |= QRect(x, y, 1, 1);
    return area;
}

// A symbol icon fills the size asked for at the ratio asked for, once: at 2×
// a 16-point icon is 32 pixels with its picture inside them (it was drawn
// at 64 pixels and cut). Run at the application's own 2× too (ctest
// SymbolIcons.AtTheScreensRatio sets QT_SCALE_FACTOR=2).
TEST(SymbolIcons, DrawnAtTheSizeAskedFor)
{
    const QIcon icon = symbolIcon(Symbol::plus, colors::text);
    for (const qreal ratio : {1.0, 2.0, qApp->devicePixelRatio()}) {
        SCOPED_TRACE(ratio);
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio);
        EXPECT_EQ(pixmap.size(), QSize(16, 16) * ratio);
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16));
        // The plus spans most of the box and is centred in it.
        const QRect area = drawnArea(pixmap.toImage());
        EXPECT_GT(area.width(), 8 * ratio);
        EXPECT_LE(std::abs(area.center().x() - pixmap.width() / 2), 1 + ratio);
    }
    const QPixmap defaultRatio = icon.pixmap(QSize(16, 16));
    EXPECT_EQ(defaultRatio.deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_EQ(defaultRatio.size(), QSize(16, 16) * qApp->devicePixelRatio());
}

} // namespace
} // namespace lv::ui

namespace lv::ui {
namespace {

// The ink of a glyph drawn into a transparent image of the given size.
QRect glyphInk(Symbol symbol, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawSelectionToolGlyph(painter, symbol, QRectF(QPointF(0, 0), QSizeF(size)), Qt::white);
    }
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64) ink |= QRect(x, y, 1, 1);
    return ink;
}

// The selection glyphs scale with the width: twice as wide doubles every
// coordinate, even in a box only as high as before.
TEST(SelectionToolGlyphs, ScaleWithTheWidthAlone)
{
    for (Symbol symbol : {Symbol::polygonalLasso, Symbol::objectSelection}) {
        const QRect small = glyphInk(symbol, {18, 18});
        const QRect large = glyphInk(symbol, {36, 36});
        ASSERT_FALSE(small.isEmpty());
        EXPECT_NEAR(large.left(), 2 * small.left(), 2);
        EXPECT_NEAR(large.right(), 2 * small.right(), 2);
        EXPECT_NEAR(large.bottom(), 2 * small.bottom(), 2);
        const QRect wide = glyphInk(symbol, {36, 18});
        EXPECT_EQ(wide.left(), large.left());
        EXPECT_EQ(wide.right(), large.right());
        EXPECT_EQ(wide.bottom(), 17) << "cut by the box, not shrunk into it";
    }
}

} // namespace
} // namespace lv::ui
