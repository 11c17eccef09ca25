#include "session/EditorSession.h"
#include "support/SessionFixtures.h"
#include "ui/viewport/NavigationToolBar.h"
#include "viewport/ViewportState.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

TEST(NavigationToolBar, TheFieldShowsAndReadsPercentages)
{
    for (const auto& [zoom, text] : std::vector<std::pair<double, QString>>{
             {1, "100"}, {2.5, "250"}, {0.125, "12.5"}, {0.001, "0.1"}, {32, "3200"}, {1.0 / 3, "33.33"}})
        EXPECT_EQ(zoomFieldText(zoom), text) << zoom;
    struct Case {
        const char* typed;
        std::optional<double> percent;
    };
    for (const Case& c : std::vector<Case>{{"250%", 250},  {" 50 ", 50},   {"5000", 5000}, {"0.01", 0.01},
                                           {"0", {}},      {"-20", {}},    {"abc", {}},    {"1,5", {}},
                                           {"nan", {}},    {"inf", {}},    {"", {}}})
        EXPECT_EQ(typedZoomPercentage(c.typed), c.percent) << c.typed;
}

struct ZoomBar : ::testing::Test {
    test::SessionFixture f;
    std::unique_ptr<NavigationToolBar> bar;

    void SetUp() override
    {
        f.open({test::makeLayer()});
        viewportState(f.s()).viewport.modify([](CanvasViewport& v) {
            v.viewSize = {800, 600};
            v.zoom = 1;
        });
        bar = std::make_unique<NavigationToolBar>(f.s(), NavigationTool::zoom);
        bar->show();
        QApplication::setActiveWindow(bar.get());
        bar->zoomField()->setFocus();
    }
    double zoom() { return viewportState(f.s()).viewport.get().zoom; }
    void type(const QString& text)
    {
        bar->zoomField()->selectAll();
        QTest::keyClicks(bar->zoomField(), text);
        QTest::keyClick(bar->zoomField(), Qt::Key_Return);
    }
};

TEST_F(ZoomBar, ATypedPercentageZoomsOnReturnWithinTheLimits)
{
    struct Case {
        const char* typed;
        double zoom;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"250%", 2.5, "250"}, {"5000", 32, "3200"}, {"0.01", 0.001, "0.1"}, {"abc", 0.001, "0.1"}, {"0", 0.001, "0.1"},
    };
    for (const Case& c : cases) {
        bar->zoomField()->setFocus();
        type(c.typed);
        EXPECT_DOUBLE_EQ(zoom(), c.zoom) << c.typed;
        EXPECT_EQ(bar->zoomField()->text(), c.shown) << c.typed;
    }
}

TEST_F(ZoomBar, ArrowsStepAndLeavingUnchangedZoomsNothing)
{
    viewportState(f.s()).viewport.modify([](CanvasViewport& v) { v.zoom = 1.0 / 3; });
    QApplication::processEvents();
    bar->zoomField()->clearFocus();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(zoom(), 1.0 / 3) << "the shown 33.33 is not applied";

    type("100");
    bar->zoomField()->setFocus();
    QTest::keyClick(bar->zoomField(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(zoom(), 1.01);
    QTest::keyClick(bar->zoomField(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(zoom(), 1.11);
    type("5");
    bar->zoomField()->setFocus();
    QTest::keyClick(bar->zoomField(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(zoom(), 0.001);
}

TEST(NavigationToolBarStates, TheFieldWaitsForADocumentAndThePanBarHasNone)
{
    test::SessionFixture f;
    NavigationToolBar zoomBar(f.s(), NavigationTool::zoom);
    EXPECT_FALSE(zoomBar.zoomField()->isEnabled());
    f.open({test::makeLayer()});
    QApplication::processEvents();
    EXPECT_TRUE(zoomBar.zoomField()->isEnabled());
    NavigationToolBar panBar(f.s(), NavigationTool::hand);
    EXPECT_EQ(panBar.zoomField(), nullptr);
    EXPECT_NE(panBar.findChild<QLabel*>(), nullptr);
    EXPECT_EQ(panBar.findChild<QLabel*>()->text(), "Pan");
}

} // namespace
} // namespace lv::ui
