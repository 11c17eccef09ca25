#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QImage>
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
