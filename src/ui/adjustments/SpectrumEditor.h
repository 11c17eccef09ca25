#pragma once
// The hue band editor of the Hue/Saturation dialog: the plain hue spectrum,
// the four handles of the edited range's band (two inner bars bound the hues
// that change fully, two outer boxes the falloff), the spectrum as the
// settings shift it, and the four angles as text. The band lives only in the
// settings: a drag writes a whole new settings value on every change.

#include "model/HueSaturationSettings.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace lv::ui {

// The handle (0 falloffStart, 1 rangeStart, 2 rangeEnd, 3 falloffEnd) nearest
// to `angle` round the circle; on a tie the earlier one.
int nearestHueHandle(const HueBand& band, double angle);
// The band the editor shows for the settings' range (its default without an entry).
HueBand shownHueBand(const HueSaturationSettings& settings);
// "315°   345°   15°   45°".
QString hueBandReadout(const HueBand& band);

class SpectrumEditor final : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<HueSaturationSettings()> read;
        std::function<void(const HueSaturationSettings&)> write;
    };
    SpectrumEditor(Binding binding, int slices, QWidget* parent = nullptr);

    // Shows the bound settings again.
    void refresh();
    // The strip that takes the drags, in the editor's coordinates.
    QRect handleStrip() const;
    QLabel* readout() const { return readout_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drag(double x);
    QRect bar(int index) const;

    Binding binding_;
    int slices_;
    std::optional<int> dragging_;
    bool pressed_ = false;
    QLabel* readout_;
};

} // namespace lv::ui
