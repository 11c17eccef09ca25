#include "ui/cameraraw/CameraRawScopeView.h"

#include "adjustments/engine/LevelsRendering.h"
#include "ui/widgets/Theme.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace lv::ui {

QString cameraRawReadoutText(const std::optional<std::array<int, 3>>& readout)
{
    if (!readout) return QStringLiteral("R \u2014   G \u2014   B \u2014");
    return QStringLiteral("R %1   G %2   B %3").arg((*readout)[0]).arg((*readout)[1]).arg((*readout)[2]);
}

QPolygonF histogramOutline(std::span<const double> bins, double ceiling, QSizeF plot)
{
    const double w = plot.width(), h = plot.height(), n = double(bins.size());
    QPolygonF outline;
    outline << QPointF(0, h);
    for (size_t i = 0; i < bins.size(); ++i)
        outline << QPointF(double(i) * w / n, h - std::clamp(bins[i] / ceiling, 0.0, 1.0) * h);
    outline << QPointF(w, h);
    return outline;
}

QRectF vectorscopeGrid(QSizeF plot)
{
    const double side = std::min(plot.width(), plot.height());
    return {(plot.width() - side) / 2, (plot.height() - side) / 2, side, side};
}

QRectF vectorscopeCell(const QRectF& grid, int index)
{
    const double cell = grid.width() / 64;
    const int column = index % 64, row = index / 64;
    return {grid.left() + column * cell, grid.bottom() - (row + 1) * cell, cell + 0.2, cell + 0.2};
}

void drawCameraRawScope(QPainter& p, QSizeF plot, const std::optional<CameraRawScope>& scope, CameraRawScopeMode mode)
{
    if (!scope) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (mode == CameraRawScopeMode::histogram) {
        const double ceiling = std::max({histogramPlotCeiling(scope->red), histogramPlotCeiling(scope->green),
                                         histogramPlotCeiling(scope->blue)});
        if (!(ceiling > 0)) return;
        const std::array<std::pair<const std::array<double, 256>*, QColor>, 3> channels = {
            std::pair{&scope->red, colors::channelRed}, std::pair{&scope->green, colors::channelGreen},
            std::pair{&scope->blue, colors::channelBlue}};
        for (auto [bins, color] : channels) {
            color.setAlphaF(0.55f);
            p.setBrush(color);
            p.drawPolygon(histogramOutline(*bins, ceiling, plot), Qt::WindingFill);
        }
        return;
    }
    const double largest = *std::max_element(scope->vectorscope.begin(), scope->vectorscope.end());
    if (!(largest > 0)) return;
    const QRectF grid = vectorscopeGrid(plot);
    for (int i = 0; i < int(scope->vectorscope.size()); ++i) {
        const double v = scope->vectorscope[size_t(i)];
        if (!(v > 0)) continue;
        p.fillRect(vectorscopeCell(grid, i), whiteAlpha(std::min(v / largest, 1.0) * 0.85 + 0.15));
    }
}

CameraRawScopeView::CameraRawScopeView(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(110);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    describe();
}

void CameraRawScopeView::setScope(std::optional<CameraRawScope> scope)
{
    // The header is told its whole state on every move of the readout; the
    // plot is drawn again only for other scope data.
    if (scope == scope_) return;
    scope_ = std::move(scope);
    update();
}

void CameraRawScopeView::setMode(CameraRawScopeMode mode)
{
    if (mode == mode_) return;
    mode_ = mode;
    describe();
    update();
}

void CameraRawScopeView::describe()
{
    const bool histogram = mode_ == CameraRawScopeMode::histogram;
    setAccessibleName(histogram ? tr("RGB histogram") : tr("Vectorscope"));
    setToolTip(histogram ? tr("Tones from black on the left to white on the right: blacks, shadows, midtones, "
                              "highlights, whites. Right-click to show the vectorscope.")
                         : tr("Hue around the wheel, saturation outward from the center. Right-click to show the "
                              "histogram."));
}

void CameraRawScopeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    p.setClipPath(clip);
    p.fillRect(rect(), colors::pictureDim);
    drawCameraRawScope(p, QSizeF(size()), scope_, mode_);
}

void CameraRawScopeView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(tr("Histogram"), this, [this] { Q_EMIT modeChosen(CameraRawScopeMode::histogram); });
    menu.addAction(tr("Vectorscope"), this, [this] { Q_EMIT modeChosen(CameraRawScopeMode::vectorscope); });
    menu.exec(event->globalPos());
}

// A small filled triangle: blue (shadows) or red (highlights) while its
// marks are shown, dim white while they are not.
class CameraRawClippingIndicator final : public QAbstractButton {
    Q_OBJECT
public:
    CameraRawClippingIndicator(bool shadows, QWidget* parent) : QAbstractButton(parent), shadows_(shadows)
    {
        setFixedSize(14, 14);
        setCursor(Qt::ArrowCursor);
        setAccessibleName(shadows ? tr("Shadow Clipping Indicator") : tr("Highlight Clipping Indicator"));
        setToolTip(shadows ? tr("Show clipped shadows in blue on the preview.")
                           : tr("Show clipped highlights in red on the preview."));
        setCheckable(false);
    }
    void setOn(bool on)
    {
        if (on == on_) return;
        on_ = on;
        update();
    }
    bool isOn() const { return on_; }
    QColor color() const
    {
        if (!on_) return whiteAlpha(0.55);
        return shadows_ ? colors::channelBlue : colors::channelRed;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color());
        const QRectF r = QRectF(rect()).adjusted(2, 3, -2, -3);
        p.drawPolygon(QPolygonF{QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()});
    }

private:
    bool shadows_;
    bool on_ = false;
};

CameraRawScopeHeader::CameraRawScopeHeader(QWidget* parent)
    : QWidget(parent), plot_(new CameraRawScopeView(this)), shadows_(new CameraRawClippingIndicator(true, plot_)),
      highlights_(new CameraRawClippingIndicator(false, plot_)), readout_(new QLabel(this))
{
    auto* overPlot = new QHBoxLayout(plot_);
    overPlot->setContentsMargins(4, 4, 4, 4);
    overPlot->addWidget(shadows_, 0, Qt::AlignVCenter);
    overPlot->addStretch(1);
    overPlot->addWidget(highlights_, 0, Qt::AlignVCenter);

    QFont caption = uiFont(10);
    caption.setStyleHint(QFont::Monospace);
    readout_->setFont(caption);
    readout_->setStyleSheet(QStringLiteral("color: %1").arg(styleColor(colors::secondaryText)));
    readout_->setToolTip(tr("Red, green, and blue of the pixel under the pointer."));
    readout_->setAccessibleName(tr("Pixel readout"));
    readout_->setText(cameraRawReadoutText(std::nullopt));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(plot_);
    column->addWidget(readout_);

    connect(plot_, &CameraRawScopeView::modeChosen, this, &CameraRawScopeHeader::modeChosen);
    connect(shadows_, &QAbstractButton::clicked, this, &CameraRawScopeHeader::shadowClippingToggled);
    connect(highlights_, &QAbstractButton::clicked, this, &CameraRawScopeHeader::highlightClippingToggled);
}

QAbstractButton* CameraRawScopeHeader::shadowIndicator() const { return shadows_; }
QAbstractButton* CameraRawScopeHeader::highlightIndicator() const { return highlights_; }

void CameraRawScopeHeader::showState(const CameraRawScopeHeaderState& state)
{
    plot_->setMode(state.mode);
    plot_->setScope(state.scope);
    shadows_->setOn(state.showsShadowClipping);
    highlights_->setOn(state.showsHighlightClipping);
    readout_->setText(cameraRawReadoutText(state.readout));
}

} // namespace lv::ui

#include "CameraRawScopeView.moc"
