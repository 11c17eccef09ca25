// The Curves editor: its editing rules as a table of presses and drags on
// small curves, the guard against a stale selection, and the editor inside
// the filter panel on a real Curves edit, driven by the mouse, the channel
// picker and the buttons, ending in one applied step.
#include "ui/adjustments/CurvesControls.h"

#include "adjustments/AdjustmentLayerCommands.h"
#include "adjustments/AdjustmentState.h"
#include "filters/FilterCommands.h"
#include "filters/FilterEdit.h"
#include "filters/FilterState.h"
#include "platform/system/MainThread.h"
#include "support/CanvasDocuments.h"
#include "support/PictureCompare.h"
#include "support/SessionFixtures.h"
#include "ui/filters/FilterPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>

namespace lv::ui {
namespace {

// Builds a curve whose points all lie on the diagonal, with output equal to input. The inputs must
// be given in rising order, as they are appended without sorting.
Curve pointsAt(std::initializer_list<double> inputs)
{
    Curve curve;
    for (double x : inputs) curve.push_back({x, x});
    return curve;
}

TEST(CurveEditing, PressesAndDragsAddGrabAndMovePointsByTheRules)
{
    struct Case {
        const char* what;
        Curve start;
        std::vector<std::pair<double, double>> drag; // positions in curve units, press first
        Curve expected;
        std::optional<size_t> selected;
    };
    // Two ends and thirty inner points at 8, 16 and so on up to 240 make thirty-two. Each is
    // inserted before the last entry, so the end at 255 stays last and the inputs keep rising.
    Curve full = pointsAt({0, 255});
    for (int i = 1; i <= 30; ++i) full.insert(full.end() - 1, CurvePoint{i * 8.0, i * 8.0});
    Curve fullMoved = full;
    // Index 5 is the point at 40. In its case the first position, (200, 30), is far from any point
    // and adds nothing to the full curve; the next, (41, 38), is close enough to grab this one and
    // moves it there.
    fullMoved[5] = {41, 38};
    // Limits are one unit from each neighbour: dragged to 20, the point at 150 stops at 101, and
    // dragged to 240, the point at 100 stops at 149. In the last case the neighbours are 100 and
    // 101, so the limits cross, no input would satisfy both, and only the output changes to 60. An
    // empty selected value means that the drag neither added nor grabbed a point.
    const Case cases[] = {
        {"a click at the centre adds a point there", identityCurve(), {{127.5, 127.5}},
         {{0, 0}, {127.5, 127.5}, {255, 255}}, 1},
        {"an end point is grabbed and keeps its input", identityCurve(), {{6, 6}, {40, 90}},
         {{0, 90}, {255, 255}}, 0},
        {"nothing is added at an input of 254 or more", identityCurve(), {{254.5, 60}}, identityCurve(), {}},
        {"nothing is added at an input of 1 or less", identityCurve(), {{0.8, 200}}, identityCurve(), {}},
        {"nothing is added within a unit of a point's input", pointsAt({0, 100, 255}), {{100.6, 180}},
         pointsAt({0, 100, 255}), {}},
        {"an inner point stops a unit from its neighbour", pointsAt({0, 100, 150, 255}), {{150, 150}, {20, 150}},
         {{0, 0}, {100, 100}, {101, 150}, {255, 255}}, 2},
        {"and a unit before the next one", pointsAt({0, 100, 150, 255}), {{100, 100}, {240, 30}},
         {{0, 0}, {149, 30}, {150, 150}, {255, 255}}, 1},
        {"a drag from where nothing may go adds where it may, then moves it", pointsAt({0, 100, 255}),
         {{100.5, 200}, {120, 200}, {130, 210}}, {{0, 0}, {100, 100}, {130, 210}, {255, 255}}, 2},
        {"thirty-two points take no more, but still move", full, {{200, 30}, {41, 38}}, fullMoved, 5},
        {"a stored curve with no room between the neighbours keeps the input",
         {{0, 0}, {100, 100}, {100.5, 100.5}, {101, 101}, {255, 255}}, {{100.5, 100.5}, {140, 60}},
         {{0, 0}, {100, 100}, {100.5, 60}, {101, 101}, {255, 255}}, 2},
    };
    for (const Case& c : cases) {
        CurvesSettings settings;
        // Green is kept at index 2. Working on a channel other than the first shows that the edit
        // goes to the channel chosen in the settings.
        settings.channel = LevelsChannel::green;
        settings.channels[2] = c.start;
        CurveEditState state;
        // There is no separate press call. The state carries the grabbed point from one call to
        // the next, so the first position acts as the press and the later ones as moves.
        for (const auto& [x, y] : c.drag) dragCurve(settings, state, x, y);
        // Stands for the release: it ends the drag but leaves the selection for the checks below.
        state.dragging.reset();
        EXPECT_EQ(settings.channels[2], c.expected) << c.what;
        EXPECT_EQ(state.selected, c.selected) << c.what;
        EXPECT_TRUE(settings.isValid()) << c.what;
        for (size_t other : {0, 1, 3}) EXPECT_EQ(settings.channels[other], identityCurve()) << c.what;
    }
}

TEST(CurveEditing, RemoveTakesOnlyASelectedInnerPointAndResetOnlyTheShownChannel)
{
    struct Case {
        std::optional<size_t> selected;
        bool removes;
    };
    // A selection left over from a longer list (index 7 of four points) must not reach past the end.
    for (const Case& c : {Case{1, true}, Case{2, true}, Case{0, false}, Case{3, false}, Case{7, false}, Case{{}, false}}) {
        CurvesSettings settings;
        settings.channels[0] = pointsAt({0, 60, 180, 255});
        CurveEditState state{c.selected, {}};
        EXPECT_EQ(removeSelectedCurvePoint(settings, state), c.removes);
        EXPECT_EQ(settings.channels[0].size(), c.removes ? 3u : 4u);
        if (c.removes) {
            EXPECT_FALSE(state.selected);
        }
    }

    CurvesSettings settings;
    // RGB and Blue get the same edited curve, so resetting the wrong channel, or both, would be
    // noticed. Blue is index 3.
    settings.channels[0] = settings.channels[3] = pointsAt({0, 60, 255});
    settings.channel = LevelsChannel::blue;
    CurveEditState state{1, {}};
    resetShownCurve(settings, state);
    EXPECT_EQ(settings.channels[3], identityCurve());
    EXPECT_EQ(settings.channels[0], pointsAt({0, 60, 255}));
    EXPECT_FALSE(state.selected);
}

// Runs the event loop and the main-thread queue until `done`, at most ten seconds.
bool spinUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before any waiting, so one that already holds returns at once. The
    // sleep gives worker threads time to run between rounds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QApplication::processEvents();
        drainMainThreadQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Delivers what the last drained calls posted, so that widgets are up to date when the caller
    // looks at them.
    QApplication::processEvents();
    return true;
}

// Sends one mouse event at a position in the canvas's own coordinates, which may be fractional. A
// release reports no button held; presses and moves report the left one, so a move counts as part
// of a drag.
void mouseOnCurve(QWidget* canvas, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
}

// A session with a Curves edit already open in a shown filter panel. curves points at a child of
// the panel, so it is valid only as long as the panel is.
struct CurvesPanelFixture : test::SessionFixture {
    std::unique_ptr<FilterPanel> panel;
    CurvesControls* curves = nullptr;

    CurvesPanelFixture()
    {
        // The order matters: the Curves editor is installed and the edit begun before the panel is
        // built, so that findChild has an editor to find.
        installCurvesControls();
        filterState(s());
        open({test::makePatternLayer(40, 30)});
        beginFilter(s(), FilterKind::curves);
        panel = std::make_unique<FilterPanel>(session);
        panel->show();
        curves = panel->findChild<CurvesControls*>();
    }
    ~CurvesPanelFixture()
    {
        // The edit is cancelled and the panel removed while the session is still there. The wait
        // then lets running filter jobs end before the base class takes the session down.
        cancelFilterEdit(s());
        panel.reset();
        spinUntil([] { return filterJobsInFlight() == 0; });
    }
    const std::shared_ptr<FilterEdit>& edit() { return filterState(s()).filterEdit.get(); }
    // Turns curve units into canvas pixels. Output grows upwards but pixels grow downwards, hence
    // the 1 - y / 255: on the 260-pixel canvas an output of 200 lies about 56 pixels from the top.
    QPointF at(double x, double y) const
    {
        QWidget* c = curves->canvas();
        return {x / 255 * c->width(), (1 - y / 255) * c->height()};
    }
};

TEST(CurvesControls, InTheFilterPanelAClickAddsAPointThatDragsAndOKAppliesOneStep)
{
    CurvesPanelFixture f;
    ASSERT_TRUE(f.curves) << "the panel shows the Curves editor for a Curves edit";
    QWidget* canvas = f.curves->canvas();
    EXPECT_EQ(canvas->height(), 260);
    for (QWidget* w : f.curves->findChildren<QWidget*>()) // every control says what it is
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || w == canvas) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
        }
    EXPECT_FALSE(f.curves->readout()->isVisibleTo(f.curves));
    EXPECT_FALSE(f.curves->removeButton()->isEnabled());

    // Press and release at one place: the identity curve goes from two points to three, and the
    // new one stays selected for the readout and the Remove button.
    mouseOnCurve(canvas, QEvent::MouseButtonPress, f.at(127.5, 127.5));
    mouseOnCurve(canvas, QEvent::MouseButtonRelease, f.at(127.5, 127.5));
    ASSERT_EQ(f.edit()->settings.curves.channels[0].size(), 3u);
    EXPECT_EQ(f.curves->readout()->text(), QString::fromUtf8("Input 127 · Output 127"));
    EXPECT_TRUE(f.curves->readout()->isVisibleTo(f.curves));
    EXPECT_TRUE(f.curves->removeButton()->isEnabled());

    // Drag the new point up: the edit's settings (and so its preview) follow.
    mouseOnCurve(canvas, QEvent::MouseButtonPress, f.at(127.5, 127.5));
    for (double y : {150.0, 180.0, 200.0}) mouseOnCurve(canvas, QEvent::MouseMove, f.at(127.5, y));
    mouseOnCurve(canvas, QEvent::MouseButtonRelease, f.at(127.5, 200));
    const CurvePoint moved = f.edit()->settings.curves.channels[0][1];
    // One pixel of this canvas is nearly one unit, 255 / 260, so the tolerance of 1 allows for
    // about a pixel.
    EXPECT_NEAR(moved.y, 200, 1);
    EXPECT_EQ(f.curves->editState().dragging, std::nullopt);

    // Another channel: nothing selected there, and Reset leaves the RGB curve alone.
    QComboBox* channel = f.curves->channelPicker();
    channel->setFocus();
    // A key press takes the path of a person's choice, so the picker also emits activated, which
    // setCurrentIndex alone would not.
    QTest::keyClick(channel, Qt::Key_Down); // Red
    EXPECT_EQ(f.edit()->settings.curves.channel, LevelsChannel::red);
    EXPECT_FALSE(f.curves->readout()->isVisibleTo(f.curves));
    QTest::mouseClick(f.curves->resetButton(), Qt::LeftButton);
    EXPECT_EQ(f.edit()->settings.curves.channels[0][1], moved);

    // OK applies the curve to the layer's pixels as one step named by the kind.
    const auto sum = [](const std::vector<uint8_t>& v) { return std::accumulate(v.begin(), v.end(), int64_t(0)); };
    // The sum of all the bytes is a rough measure of brightness. Lifting the midpoint from 127.5
    // to 200 raises the values between the two ends, so the sum must grow.
    const int64_t before = sum(test::straightPixels(*f.layer(0).asset->image));
    f.panel->confirm();
    // The edit leaves the state once it has been applied, which may take a few rounds of the event
    // loop; the undo names and pixels are read only after that.
    ASSERT_TRUE(spinUntil([&] { return !f.edit(); }));
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Curves"});
    EXPECT_GT(sum(test::straightPixels(*f.layer(0).asset->image)), before) << "the raised midtones brighten the layer";
}

TEST(CurvesControls, ACurvesAdjustmentLayerIsTunedInTheSameEditorAsOneStep)
{
    test::SessionFixture f;
    installCurvesControls();
    filterState(f.s());
    f.open({test::makePatternLayer(40, 30)});
    addAdjustmentLayer(f.s(), AdjustmentKind::curves);
    // The edit for a new adjustment layer may not be open at once, so the test waits until its
    // original is recorded before it reads the filter edit.
    ASSERT_TRUE(spinUntil([&] { return bool(adjustmentState(f.s()).adjustmentOriginal.get()); }));
    const auto& edit = filterState(f.s()).filterEdit.get();
    ASSERT_TRUE(edit);
    ASSERT_EQ(edit->kind, FilterKind::curves);
    FilterPanel panel(f.session);
    panel.show();
    auto* curves = panel.findChild<CurvesControls*>();
    ASSERT_TRUE(curves);
    // Counted after the layer was added, so the step for adding it is not taken for one made by
    // the drag.
    const size_t steps = f.undoNames().size();

    QWidget* canvas = curves->canvas();
    // The same mapping as in the panel fixture, which this test does not use because it opens its
    // edit through a layer.
    const auto at = [&](double x, double y) { return QPointF(x / 255 * canvas->width(), (1 - y / 255) * canvas->height()); };
    mouseOnCurve(canvas, QEvent::MouseButtonPress, at(64, 64));
    for (double y : {80.0, 100.0, 120.0}) mouseOnCurve(canvas, QEvent::MouseMove, at(64, y));
    mouseOnCurve(canvas, QEvent::MouseButtonRelease, at(64, 120));
    // The adjustment layer is the last in the list, above the pattern layer. Its own curve already
    // follows the drag, although no step has been recorded yet.
    const ImageLayer& layer = f.s().document()->layers.back();
    ASSERT_TRUE(layer.adjustment);
    ASSERT_EQ(layer.adjustment->curves.channels[0].size(), 3u) << "the layer shows the draft";
    EXPECT_NEAR(layer.adjustment->curves.channels[0][1].y, 120, 1);
    EXPECT_EQ(f.undoNames().size(), steps) << "a drag records nothing until OK";

    panel.confirm();
    ASSERT_TRUE(spinUntil([&] { return !filterState(f.s()).filterEdit.get(); }));
    // Exactly one more than before the drag: the press and three moves are joined into a single
    // step.
    EXPECT_EQ(f.undoNames().size(), steps + 1);
    EXPECT_EQ(f.undoNames().back(), "Edit Curves Adjustment");
}

} // namespace
} // namespace lv::ui
