#pragma once
// A click on the track of a horizontal slider puts the knob under the click
// and keeps dragging from there, instead of paging towards the click. Made
// once for the whole application; a press on the knob drags as usual, and
// vertical, disabled and empty-range sliders are left alone.

class QApplication;
class QPointF;
class QSlider;

namespace lv::ui {

// Installs the behaviour on every slider of the application; a second call does nothing.
void installSliderClickToJump(QApplication& app);

// Whether a click at `point` (the slider's coordinates) jumps: not on the
// knob, nor on a vertical or disabled slider, one with an empty range or
// without room to move.
bool sliderJumpsOnClick(const QSlider& slider, const QPointF& point);

} // namespace lv::ui
