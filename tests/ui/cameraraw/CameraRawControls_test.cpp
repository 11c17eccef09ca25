#include "cameraraw/CameraRawScopes.h"
#include "support/PictureCompare.h"
#include "ui/cameraraw/CameraRawScopeView.h"
#include "ui/widgets/CameraRawSlider.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace lv::ui {
namespace {

TEST(CameraRawSlider, ValueUnderAPointAndKnobHits)
{
    const QRectF track(0, 0, 112, 22);
    EXPECT_EQ(cameraRawSliderValueAt(0, track, 12, -100, 100, false, 7), -100);
    EXPECT_EQ(cameraRawSliderValueAt(112, track, 12, -100, 100, false, 7), 100);
    EXPECT_EQ(cameraRawSliderValueAt(56, track, 12, -100, 100, false, 7), 0);
    EXPECT_EQ(cameraRawSliderValueAt(0, track, 12, -100, 100, true, 7), 100);
    EXPECT_EQ(cameraRawSliderValueAt(50, QRectF(0, 0, 12, 22), 12, -100, 100, false, 7), 7);
    const QRectF knob(50, 5, 12, 12);
    EXPECT_TRUE(cameraRawKnobHit({48.5, 11}, knob));
    EXPECT_FALSE(cameraRawKnobHit({47.5, 11}, knob));
}

TEST(CameraRawSlider, TrackColours)
{
    using K = CameraRawSliderTrack::Kind;
    EXPECT_TRUE(cameraRawTrackColors(CameraRawSliderTrack::of(K::plain)).empty());
    const auto hue = cameraRawTrackColors(CameraRawSliderTrack::of(K::hue, 0));
    ASSERT_EQ(hue.size(), 2u);
    EXPECT_NEAR(hue[0].hueF(), 310.0 / 360, 1e-3);
    EXPECT_NEAR(hue[1].hueF(), 50.0 / 360, 1e-3);
    const auto spectrum = cameraRawTrackColors(CameraRawSliderTrack::of(K::spectrum, 0));
    ASSERT_EQ(spectrum.size(), 13u);
    EXPECT_NEAR(spectrum.front().hueF(), 0.5, 1e-3);
    EXPECT_EQ(spectrum.front(), spectrum.back());
}

struct CameraRawSliderClicks : ::testing::Test {
    CameraRawSlider slider{-100, 100, QStringLiteral("Contrast")};
    CameraRawSliderClicks()
    {
        slider.resize(122, 22);
        slider.setValue(0);
        slider.show();
    }
    QPoint knobCentre() const { return slider.knobRect().center().toPoint(); }
    // A double-click as the window system delivers it: a press and release,
    // then the second press as a double-click event.
    void doubleClick(QPoint at, bool waitBetween = false)
    {
        QTest::mousePress(&slider, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, at);
        if (waitBetween) QTRY_VERIFY_WITH_TIMEOUT(!slider.isTrackingValue(), 2000);
        QTest::mouseDClick(&slider, Qt::LeftButton, {}, at);
    }
};

TEST_F(CameraRawSliderClicks, AClickOnTheBarSendsItsValueAtOnceAndTheKnobGlides)
{
    QSignalSpy changed(&slider, &CameraRawSlider::changed);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(118, 11));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toDouble(), 100);
    EXPECT_TRUE(slider.isTrackingValue());
    slider.setValue(-40); // the owner's echo during the glide does not move the knob
    QTRY_VERIFY_WITH_TIMEOUT(!slider.isTrackingValue(), 2000);
    EXPECT_EQ(slider.value(), 100);
    slider.setValue(-40);
    EXPECT_EQ(slider.value(), -40);
}

TEST_F(CameraRawSliderClicks, ADoubleClickOnTheKnobResets)
{
    QSignalSpy changed(&slider, &CameraRawSlider::changed);
    QSignalSpy reset(&slider, &CameraRawSlider::resetRequested);
    doubleClick(knobCentre());
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(changed.size(), 0);
}

// The first click of a double-click on the bar moves the knob under the
// pointer; the second click must not count as a double-click on the knob.
TEST_F(CameraRawSliderClicks, ADoubleClickOnTheBarIsAClickNotAReset)
{
    QSignalSpy changed(&slider, &CameraRawSlider::changed);
    QSignalSpy reset(&slider, &CameraRawSlider::resetRequested);
    doubleClick(QPoint(100, 11), true);
    ASSERT_TRUE(cameraRawKnobHit(QPointF(100, 11), slider.knobRect())); // the knob came under the pointer
    EXPECT_EQ(reset.size(), 0);
    ASSERT_GE(changed.size(), 1);
    EXPECT_GT(changed.last()[0].toDouble(), 50);
}

TEST_F(CameraRawSliderClicks, DraggingTheKnobSendsEveryValue)
{
    QSignalSpy changed(&slider, &CameraRawSlider::changed);
    const QPoint start = knobCentre();
    QTest::mousePress(&slider, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(27, 0)), slider.mapToGlobal(QPointF(start + QPoint(27, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, start + QPoint(27, 0));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_NEAR(changed[0][0].toDouble(), 50, 1e-9);
    EXPECT_FALSE(slider.isTrackingValue());
}

TEST(CameraRawScope, ReadoutTextAndPlotGeometry)
{
    EXPECT_EQ(cameraRawReadoutText(std::array<int, 3>{12, 200, 7}), QStringLiteral("R 12   G 200   B 7"));
    EXPECT_EQ(cameraRawReadoutText(std::nullopt), QStringLiteral("R \u2014   G \u2014   B \u2014"));

    const std::array<double, 4> bins = {0, 5, 20, -1};
    const QPolygonF outline = histogramOutline(bins, 10, QSizeF(400, 100));
    ASSERT_EQ(outline.size(), 6);
    EXPECT_EQ(outline[0], QPointF(0, 100));
    EXPECT_EQ(outline[2], QPointF(100, 50));
    EXPECT_EQ(outline[3], QPointF(200, 0));   // above the ceiling: full height
    EXPECT_EQ(outline[4], QPointF(300, 100)); // below zero: nothing
    EXPECT_EQ(outline[5], QPointF(400, 100));
}

// The grid once had cells of a 64th of the width laid from the bottom, so a
// panel wider than the plot's height cut most of the wheel off and a nearly
// neutral picture showed nothing. Every cell now falls inside the plot and
// the centre of the grid is the centre of the plot.
TEST(CameraRawScope, TheVectorscopeGridFitsThePlot)
{
    for (const QSizeF plot : {QSizeF(280, 110), QSizeF(110, 110), QSizeF(90, 200)}) {
        const QRectF grid = vectorscopeGrid(plot);
        const QRectF frame(QPointF(0, 0), plot);
        EXPECT_EQ(grid.center(), frame.center());
        EXPECT_EQ(grid.width(), grid.height());
        for (int index : {0, 63, 64 * 63, 4095, 32 * 64 + 32}) {
            const QRectF cell = vectorscopeCell(grid, index).adjusted(0, 0, -0.2, -0.2);
            EXPECT_TRUE(frame.contains(cell)) << index << " in " << plot.width() << "x" << plot.height();
        }
        // Pure red (row 32, column 62) lies right of the centre, on its row.
        const QRectF red = vectorscopeCell(grid, 32 * 64 + 62);
        EXPECT_GT(red.center().x(), grid.center().x());
        EXPECT_NEAR(red.top(), grid.center().y() - grid.width() / 64 + 0, 1e-9);
    }
}

TEST(CameraRawScope, ModeChangesTheDescription)
{
    CameraRawScopeView view;
    EXPECT_EQ(view.accessibleName(), QStringLiteral("RGB histogram"));
    view.setMode(CameraRawScopeMode::vectorscope);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Vectorscope"));
    EXPECT_TRUE(view.toolTip().startsWith(QStringLiteral("Hue around the wheel")));
}

TEST(CameraRawScope, HeaderShowsItsStateAndReportsClicks)
{
    CameraRawScopeHeader header;
    header.resize(280, 140);
    header.show();
    QSignalSpy shadows(&header, &CameraRawScopeHeader::shadowClippingToggled);
    QSignalSpy highlights(&header, &CameraRawScopeHeader::highlightClippingToggled);
    EXPECT_EQ(header.shadowIndicator()->accessibleName(), QStringLiteral("Shadow Clipping Indicator"));
    EXPECT_EQ(header.highlightIndicator()->accessibleName(), QStringLiteral("Highlight Clipping Indicator"));
    // The indicators sit over the plot's left and right edges.
    EXPECT_LT(header.shadowIndicator()->geometry().center().x(), 40);
    EXPECT_GT(header.highlightIndicator()->geometry().center().x(), 240);
    QTest::mouseClick(header.shadowIndicator(), Qt::LeftButton);
    EXPECT_EQ(shadows.size(), 1);
    EXPECT_EQ(highlights.size(), 0);
    QTest::mouseClick(header.highlightIndicator(), Qt::LeftButton);
    EXPECT_EQ(highlights.size(), 1);

    CameraRawScopeHeaderState state;
    state.mode = CameraRawScopeMode::vectorscope;
    state.readout = std::array<int, 3>{1, 2, 3};
    header.showState(state);
    EXPECT_EQ(header.readout()->text(), QStringLiteral("R 1   G 2   B 3"));
    EXPECT_EQ(header.plot()->mode(), CameraRawScopeMode::vectorscope);

    // A colourful picture's scopes, kept as pictures for a look.
    auto bitmap = gfx::Bitmap::make(96, 64, gfx::PixelFormat::rgba8Premultiplied).value();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const QColor c = QColor::fromHsvF(float(x) / 96, float(y) / 64, 0.4f + 0.6f * float(x % 7) / 7);
            uint8_t* p = bitmap.row(y) + 4 * x;
            p[0] = uint8_t(c.red()), p[1] = uint8_t(c.green()), p[2] = uint8_t(c.blue()), p[3] = 255;
        }
    state.scope = makeCameraRawScope(std::move(bitmap).intoImage());
    state.showsHighlightClipping = true;
    header.showState(state);
    const QString out = QString::fromStdString(test::testOutputDir("cameraraw").string());
    EXPECT_TRUE(header.grab().save(out + QStringLiteral("/scope-header-vectorscope.png")));
    state.mode = CameraRawScopeMode::histogram;
    header.showState(state);
    EXPECT_TRUE(header.grab().save(out + QStringLiteral("/scope-header-histogram.png")));
}

} // namespace
} // namespace lv::ui
