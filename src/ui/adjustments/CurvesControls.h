#pragma once
// The point-curve editor of the Curves adjustment: the curve of one channel
// on a gridded canvas, where a click adds a point, a drag moves one, and the
// buttons remove the selected inner point or reset the channel. The editor
// keeps no copy of the settings: it reads them through its binding at every
// refresh and writes every change through it (the filter panel binds it to
// the open filter edit, whose preview follows).
//
// The editing rules are free functions on the settings and the view's own
// state (which point is selected, which one a drag holds), so they are
// tested without a display.

#include "model/CurvesSettings.h"
#include "session/Signal.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace lv {
class EditorSession;
}

namespace lv::ui {

// The view's own state, none of it stored in the settings.
struct CurveEditState {
    std::optional<size_t> selected; // index in the current channel's list
    std::optional<size_t> dragging; // index held by the running drag
};

// Both axes of the canvas run 0...255; output 255 is at the top.
inline constexpr double curveMax = 255;
// A press closer than this (in curve units) to a point takes that point.
inline constexpr double curveGrabDistance = 14;

// The list of the shown channel; none when the settings lack it.
const Curve* shownCurve(const CurvesSettings& settings);

// One change of a drag at (px, py) in curve units (clamped here): takes the
// nearest point in reach or adds one where one may go, then moves the held
// point (an end point keeps its input; an inner one stays a unit inside its
// neighbours). True when the settings changed.
bool dragCurve(CurvesSettings& settings, CurveEditState& state, double px, double py);
// The selected inner point goes; anything else changes nothing.
bool removeSelectedCurvePoint(CurvesSettings& settings, CurveEditState& state);
// The shown channel's curve becomes (0, 0), (255, 255); the others stay.
void resetShownCurve(CurvesSettings& settings, CurveEditState& state);

// How the editor reaches its settings.
struct CurvesBinding {
    std::function<CurvesSettings()> read;
    std::function<void(const CurvesSettings&)> write;
    std::vector<Signal*> notices; // after which the editor reads again
};

class CurvesCanvas;

class CurvesControls final : public QWidget {
    Q_OBJECT
public:
    explicit CurvesControls(CurvesBinding binding, QWidget* parent = nullptr);
    ~CurvesControls() override;

    void refresh();

    const CurveEditState& editState() const { return state_; }
    QComboBox* channelPicker() const { return channel_; }
    QWidget* canvas() const;
    QLabel* readout() const { return readout_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* resetButton() const { return reset_; }

private:
    friend class CurvesCanvas;
    CurvesSettings current() const;
    void store(const CurvesSettings& settings);
    void dragTo(double px, double py);
    void endDrag();

    CurvesBinding binding_;
    CurveEditState state_;
    QComboBox* channel_;
    CurvesCanvas* canvas_;
    QLabel* readout_;
    QPushButton* remove_;
    QPushButton* reset_;
    NoticeWatcher watcher_;
};

// The editor bound to the session's open filter edit (a Curves filter or a
// Curves adjustment layer), for the filter panel.
QWidget* makeFilterCurvesControls(const std::shared_ptr<EditorSession>& session, QWidget* parent);
// Gives the filter panel its Curves controls; called once at start.
void installCurvesControls();

} // namespace lv::ui
