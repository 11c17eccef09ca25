#include "ui/adjustments/SpectrumEditor.h"

#include "adjustments/engine/HueSaturationRendering.h"
#include "ui/widgets/Theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace lv::ui {

namespace {

constexpr int spectrumBarHeight = 16;
constexpr int spectrumStripHeight = 12;
constexpr int spectrumGap = 5;

double bandHandleAngle(const HueBand& band, int handle)
{
    switch (handle) {
    case 0: return band.falloffStart;
    case 1: return band.rangeStart;
    case 2: return band.rangeEnd;
    default: return band.falloffEnd;
    }
}

QColor spectrumHueColour(double hue) { return QColor::fromHsvF(float(normalizedAngle(hue) / 360.0), 1.0f, 1.0f); }

} // namespace

int nearestHueHandle(const HueBand& band, double angle)
{
    int best = 0;
    double bestDistance = 1e300;
    for (int handle = 0; handle < 4; ++handle) {
        const double d = std::fmod(std::abs(bandHandleAngle(band, handle) - angle), 360.0);
        const double distance = std::min(d, 360.0 - d);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = handle;
        }
    }
    return best;
}

HueBand shownHueBand(const HueSaturationSettings& settings)
{
    const HueBand* band = settings.bands.find(settings.range);
    return band ? *band : HueBand::defaultBand(settings.range);
}

QString hueBandReadout(const HueBand& band)
{
    QStringList parts;
    for (int handle = 0; handle < 4; ++handle)
        parts << QStringLiteral("%1°").arg(std::round(bandHandleAngle(band, handle)), 0, 'f', 0);
    return parts.join(QStringLiteral("   "));
}

SpectrumEditor::SpectrumEditor(Binding binding, int slices, QWidget* parent)
    : QWidget(parent), binding_(std::move(binding)), slices_(std::max(0, slices))
{
    setObjectName("spectrumEditor");
    setAccessibleName(tr("Hue band"));
    readout_ = new QLabel(this);
    readout_->setObjectName("spectrumReadout");
    readout_->setAlignment(Qt::AlignCenter);
    QFont font = uiFont(10);
    font.setStyleHint(QFont::Monospace);
    readout_->setFont(font);
    QPalette palette = readout_->palette();
    palette.setColor(QPalette::WindowText, colors::secondaryText);
    readout_->setPalette(palette);
    setMinimumHeight(sizeHint().height());
    refresh();
}

QSize SpectrumEditor::sizeHint() const
{
    return {360, spectrumBarHeight * 2 + spectrumStripHeight + spectrumGap * 3 + readout_->sizeHint().height()};
}

QRect SpectrumEditor::bar(int index) const
{
    const int top = index == 0 ? 0 : spectrumBarHeight + spectrumGap + spectrumStripHeight + spectrumGap;
    return {0, top, width(), spectrumBarHeight};
}

QRect SpectrumEditor::handleStrip() const { return {0, spectrumBarHeight + spectrumGap, width(), spectrumStripHeight}; }

void SpectrumEditor::refresh()
{
    const HueBand band = binding_.read ? shownHueBand(binding_.read()) : HueBand{};
    readout_->setText(hueBandReadout(band));
    readout_->setGeometry(0, bar(1).bottom() + 1 + spectrumGap, width(), readout_->sizeHint().height());
    update();
}

void SpectrumEditor::paintEvent(QPaintEvent*)
{
    readout_->setGeometry(0, bar(1).bottom() + 1 + spectrumGap, width(), readout_->sizeHint().height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const HueSaturationSettings settings = binding_.read ? binding_.read() : HueSaturationSettings::neutral();
    for (int which = 0; which < 2; ++which) {
        const QRectF r = bar(which);
        QPainterPath clip;
        clip.addRoundedRect(r, 3, 3);
        painter.save();
        painter.setClipPath(clip);
        const double w = r.width();
        for (int i = 0; i < slices_; ++i) {
            double hue = double(i) / slices_ * 360.0;
            if (which == 1) hue = shiftedHue(settings, hue);
            painter.fillRect(QRectF(r.left() + i * w / slices_, r.top(), w / slices_ + 0.5, r.height()), spectrumHueColour(hue));
        }
        painter.restore();
    }
    const QRectF strip = handleStrip();
    const double w = strip.width();
    const HueBand band = shownHueBand(settings);
    for (int handle = 0; handle < 4; ++handle) {
        const double x = bandHandleAngle(band, handle) / 360.0 * w;
        if (handle == 1 || handle == 2)
            painter.fillRect(QRectF(x - 1, strip.top(), 2, strip.height()), colors::text);
        else
            painter.fillRect(QRectF(x - 3.5, strip.top() + strip.height() / 2 - 2.5, 7, 5), colors::text);
    }
}

void SpectrumEditor::drag(double x)
{
    const double w = handleStrip().width();
    if (w <= 0 || !binding_.read || !binding_.write) return;
    const double angle = std::clamp(x, 0.0, w) / w * 360.0;
    HueSaturationSettings settings = binding_.read();
    HueBand band = shownHueBand(settings);
    if (!dragging_) dragging_ = nearestHueHandle(band, angle);
    band.moveHandle(*dragging_, angle);
    settings.bands.set(settings.range, band);
    binding_.write(settings);
    refresh();
}

void SpectrumEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !handleStrip().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    dragging_.reset();
    drag(event->position().x());
}

void SpectrumEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_) drag(event->position().x());
}

void SpectrumEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressed_ && event->button() == Qt::LeftButton) {
        pressed_ = false;
        dragging_.reset();
    }
}

} // namespace lv::ui
