// The drawn tool cursors: their sizes and hot spots, drawn where the hot
// spot says; and the rulers' tick steps.

#include "canvas/CanvasRulers.h"
#include "canvas/CursorImages.h"

#include <gtest/gtest.h>

#include <QColor>

namespace lv {
namespace {

TEST(CursorImages, SizesAndHotSpotsFollowTheTable)
{
    struct Case {
        const char* name;
        CanvasCursor cursor;
        QSize size;
        QPoint hotSpot;
    };
    const std::vector<Case> cases = {
        {"move pixels", CursorKind::movePixels, {36, 36}, {4, 3}},
        {"duplicate", CursorKind::duplicate, {28, 32}, {4, 3}},
        {"white arrow", CursorKind::whiteArrow, {28, 32}, {4, 3}},
        {"move", CursorKind::move, {36, 36}, {4, 3}},
        {"move selection", CursorKind::moveSelection, {36, 36}, {4, 3}},
        {"selection tool", CanvasCursor::selectionTool(SelectionIcon::polygonalLasso, SelectionMode::add), {44, 36}, {8, 8}},
        {"wand", CanvasCursor::wand(SelectionMode::subtract), {34, 34}, {7, 7}},
        {"rotate", CursorKind::rotate, {24, 24}, {12, 12}},
        {"eyedropper", CursorKind::eyedropper, {24, 24}, {3, 21}},
        {"eyedropper add", CursorKind::eyedropperAdd, {24, 24}, {3, 21}},
        {"zoom in", CursorKind::zoomIn, {24, 24}, {10, 10}},
        {"zoom out", CursorKind::zoomOut, {24, 24}, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (double scale : {1.0, 1.5, 2.0}) {
            const CursorImage image = cursorImage(c.cursor, scale);
            ASSERT_FALSE(image.image.isNull());
            EXPECT_EQ(image.size, c.size);
            EXPECT_EQ(image.hotSpot, c.hotSpot);
            EXPECT_EQ(image.image.width(), static_cast<int>(std::ceil(c.size.width() * scale)));
        }
    }
    EXPECT_TRUE(cursorImage(CursorKind::crosshair, 1).image.isNull()) << "system shapes are not drawn";
}

TEST(CursorImages, TheHotSpotLiesOnTheDrawing)
{
    // The arrows' tips, the wand's sparkle centre is empty by design, the
    // zoom lens centre is opaque white, the eyedropper's tip is drawn.
    for (CanvasCursor cursor : {CanvasCursor(CursorKind::duplicate), CanvasCursor(CursorKind::whiteArrow),
                                CanvasCursor(CursorKind::zoomIn), CanvasCursor(CursorKind::eyedropper)}) {
        const CursorImage image = cursorImage(cursor, 1);
        const QColor at = image.image.pixelColor(image.hotSpot);
        EXPECT_GT(at.alpha(), 128) << static_cast<int>(cursor.kind);
    }
    const CursorImage zoom = cursorImage(CursorKind::zoomIn, 1);
    EXPECT_GT(zoom.image.pixelColor(QPoint(13, 13)).lightness(), 250) << "the lens is opaque white";
    EXPECT_EQ(zoom.image.pixelColor(QPoint(13, 13)).alpha(), 255);
}

TEST(CursorImages, SelectionCursorsShowTheModeBadge)
{
    const auto badgeInk = [](SelectionMode mode) {
        const QImage image = cursorImage(CanvasCursor::selectionTool(SelectionIcon::rectangleMarquee, mode), 1).image;
        int dark = 0; // dark pixels around the badge's centre (maxX of the glyph + 5, its middle)
        for (int y = 14; y <= 28; ++y)
            for (int x = 29; x <= 36; ++x)
                if (image.pixelColor(x, y).alpha() > 128 && image.pixelColor(x, y).lightness() < 160) ++dark;
        return dark;
    };
    EXPECT_EQ(badgeInk(SelectionMode::replace), 0);
    EXPECT_GT(badgeInk(SelectionMode::subtract), 0);
    EXPECT_GT(badgeInk(SelectionMode::add), badgeInk(SelectionMode::subtract)) << "a plus has the minus's bar and more";
}

TEST(CanvasRulers, TickStepsKeepLabelsSeventyPointsApart)
{
    EXPECT_EQ(rulerTickStep(1), 100);
    EXPECT_EQ(rulerTickStep(2), 50);
    EXPECT_EQ(rulerTickStep(0.01), 10000);
    EXPECT_EQ(rulerTickStep(0.0001), 50000);
    EXPECT_EQ(rulerTickStep(0), 50000);
    EXPECT_EQ(rulerTickStep(70), 1);
}

} // namespace
} // namespace lv
