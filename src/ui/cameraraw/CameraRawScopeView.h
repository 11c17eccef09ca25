#pragma once
// The plot at the top of the Camera Raw panel: the preview's red, green and
// blue histograms laid over each other, or its vectorscope (hue around the
// wheel, saturation outward), and the readout line's text. The plot only
// draws what it is given; a context menu asks for the other plot.

#include "cameraraw/CameraRawSettings.h"

#include <QPolygonF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>
#include <span>

class QAbstractButton;
class QLabel;
class QPainter;

namespace lv::ui {

// "R 12   G 200   B 7", or dashes without a pixel under the pointer.
QString cameraRawReadoutText(const std::optional<std::array<int, 3>>& readout);

// One channel's outline: from the bottom-left corner through every bin
// (values above the ceiling at full height) to the bottom-right corner.
QPolygonF histogramOutline(std::span<const double> bins, double ceiling, QSizeF plot);

// The vectorscope's grid: a square as large as the plot's shorter side,
// centred, so the neutral point sits in the middle of the plot and the whole
// wheel shows however wide the panel is.
QRectF vectorscopeGrid(QSizeF plot);
// Cell `index` (row by row, row 0 along the bottom) of the grid, grown by
// 0.2 points so that neighbours leave no seams.
QRectF vectorscopeCell(const QRectF& grid, int index);

void drawCameraRawScope(QPainter& painter, QSizeF plot, const std::optional<CameraRawScope>& scope,
                        CameraRawScopeMode mode);

class CameraRawScopeView final : public QWidget {
    Q_OBJECT
public:
    explicit CameraRawScopeView(QWidget* parent = nullptr);

    void setScope(std::optional<CameraRawScope> scope);
    void setMode(CameraRawScopeMode mode);
    CameraRawScopeMode mode() const { return mode_; }
    QSize sizeHint() const override { return {280, 110}; }

Q_SIGNALS:
    // A person chose a plot from the context menu.
    void modeChosen(CameraRawScopeMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void describe();

    std::optional<CameraRawScope> scope_;
    CameraRawScopeMode mode_ = CameraRawScopeMode::histogram;
};

// The header above the panel's sections: the plot with the shadow and
// highlight clipping indicators over its left and right edges, and the
// readout line under it. It shows the state it is given and reports what a
// person asks for; the panel binds it to the open filter edit.
class CameraRawClippingIndicator;

struct CameraRawScopeHeaderState {
    std::optional<CameraRawScope> scope;
    CameraRawScopeMode mode = CameraRawScopeMode::histogram;
    std::optional<std::array<int, 3>> readout;
    bool showsShadowClipping = false;
    bool showsHighlightClipping = false;
    friend bool operator==(const CameraRawScopeHeaderState&, const CameraRawScopeHeaderState&) = default;
};

class CameraRawScopeHeader final : public QWidget {
    Q_OBJECT
public:
    explicit CameraRawScopeHeader(QWidget* parent = nullptr);
    void showState(const CameraRawScopeHeaderState& state);

    CameraRawScopeView* plot() const { return plot_; }
    QAbstractButton* shadowIndicator() const;
    QAbstractButton* highlightIndicator() const;
    QLabel* readout() const { return readout_; }

Q_SIGNALS:
    void modeChosen(CameraRawScopeMode mode);
    void shadowClippingToggled();
    void highlightClippingToggled();

private:
    CameraRawScopeView* plot_;
    CameraRawClippingIndicator* shadows_;
    CameraRawClippingIndicator* highlights_;
    QLabel* readout_;
};

} // namespace lv::ui
