#include "ui/widgets/ScreenRoom.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

// Forty lines and a row of buttons marked as the footer.
struct TallContent {
    QWidget content;
    QPushButton* ok;
    QLabel* first;

    TallContent()
    {
        auto* column = new QVBoxLayout(&content);
        column->setContentsMargins(24, 24, 24, 24);
        for (int i = 0; i < 40; ++i) column->addWidget(new QLabel(QStringLiteral("Line %1").arg(i), &content));
        first = content.findChild<QLabel*>();
        ok = new QPushButton("OK", &content);
        column->addWidget(ok);
        setStandingFooter(&content, ok);
    }
};

TEST(ScreenRoom, ContentTallerThanTheRoomScrollsAboveItsFooter)
{
    TallContent tall;
    const QSize natural = tall.content.minimumSizeHint();
    ASSERT_GT(natural.height(), 400);
    EXPECT_FALSE(scrollWhenTallerThan(&tall.content, natural.height())) << "it fits: nothing changes";
    EXPECT_FALSE(tall.content.findChild<QScrollArea*>());

    ASSERT_TRUE(scrollWhenTallerThan(&tall.content, 300));
    EXPECT_LE(tall.content.minimumSizeHint().height(), 300);
    EXPECT_GE(tall.content.minimumSizeHint().width(), natural.width()) << "as wide as before";
    auto* scroll = tall.content.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(scroll->widget()->isAncestorOf(tall.first)) << "the lines scroll";
    EXPECT_FALSE(scroll->isAncestorOf(tall.ok)) << "the footer stays below";
    EXPECT_TRUE(scrollWhenTallerThan(&tall.content, 300)) << "done once";

    tall.content.resize(natural.width(), 300);
    tall.content.show();
    QApplication::processEvents();
    EXPECT_EQ(tall.ok->visibleRegion(), QRegion(tall.ok->rect()));
    EXPECT_LE(tall.ok->mapTo(&tall.content, tall.ok->rect().bottomRight()).y(), 299);
    EXPECT_GE(tall.ok->mapTo(&tall.content, QPoint(0, 0)).y(), 300 - 24 - tall.ok->height() - 1);
}

TEST(ScreenRoom, AFrameIsMovedAndCutIntoTheRoom)
{
    const QRect room(0, 0, 1000, 600);
    struct Case {
        QRect frame, fitted;
    } cases[] = {
        {{100, 100, 300, 200}, {100, 100, 300, 200}},   // inside: as it is
        {{100, 500, 300, 200}, {100, 400, 300, 200}},   // past the bottom: moved up
        {{-50, -20, 300, 200}, {0, 0, 300, 200}},       // past the top left: moved in
        {{900, 100, 300, 900}, {700, 0, 300, 600}},     // taller than the room: cut to it
    };
    for (const Case& c : cases) EXPECT_EQ(fittedInto(c.frame, room), c.fitted) << c.frame.x() << "," << c.frame.y();
}

} // namespace
} // namespace lv::ui
