#include "ui/paint/GradientControls.h"

#include "paint/GradientTool.h"
#include "paint/PaintState.h"
#include "paint/PaintTools.h"
#include "session/EditorSession.h"
#include "ui/widgets/CanvasFocus.h"
#include "ui/widgets/SegmentedPicker.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>

namespace lv::ui {

namespace {

template <class Change>
void changeGradient(EditorSession& session, Change change)
{
    GradientSettings settings = paintState(session).gradientSettings.get();
    change(settings);
    setGradientSettings(session, settings);
}

} // namespace

GradientRampPreview::GradientRampPreview(EditorSession& session, QWidget* parent) : QWidget(parent), session_(session)
{
    setFixedSize(56, 18);
}

void GradientRampPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 3, 3);
    painter.setClipPath(shape);
    // Cells of 4 points: gray at 45 % where row plus column is even, white elsewhere.
    for (int y = 0; y < height(); y += 4)
        for (int x = 0; x < width(); x += 4) {
            QColor cell = ((x / 4 + y / 4) % 2 == 0) ? colors::checkerDark : colors::checkerLight;
            painter.fillRect(QRectF(x, y, 4, 4), cell);
        }
    // The ramp as drawn on a layer (not the opacity setting).
    const std::vector<GradientStop> stops = gradientStops(session_, false);
    QLinearGradient ramp(QPointF(0, 0), QPointF(width(), 0));
    for (size_t i = 0; i < stops.size(); ++i) {
        const GradientStop& s = stops[i];
        ramp.setColorAt(stops.size() > 1 ? double(i) / double(stops.size() - 1) : 0,
                        QColor::fromRgbF(float(s.red), float(s.green), float(s.blue), float(s.alpha)));
    }
    painter.fillRect(rect(), ramp);
    painter.setClipping(false);
    painter.setPen(QPen(colors::swatchOutline, 1));
    QPainterPath edge;
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.drawPath(edge);
}

GradientControls::GradientControls(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), watcher_(this, [this] { refresh(); })
{
    setFont(optionsBarFont());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* title = new QLabel(tr("Gradient"), this);
    title->setFont(optionsBarTitleFont());
    row->addWidget(title);

    shape_ = new SegmentedPicker(tr("Shape"), {tr("Linear"), tr("Radial")}, this);
    shape_->setToolTip(tr("Linear runs along the line; Radial spreads out from the start point"));
    shape_->onChosen = [this](int i) {
        changeGradient(session_, [i](GradientSettings& s) { s.shape = i == 0 ? GradientShape::linear : GradientShape::radial; });
    };
    row->addWidget(shape_);

    ramp_ = new GradientRampPreview(session_, this);
    row->addWidget(ramp_);

    colors_ = new QComboBox(this);
    colors_->setAccessibleName(tr("Colors"));
    colors_->addItems({tr("Foreground to Background"), tr("Foreground to Transparent")});
    QObject::connect(colors_, &QComboBox::activated, this, [this](int i) {
        changeGradient(session_, [i](GradientSettings& s) {
            s.style = i == 0 ? GradientStyle::foregroundToBackground : GradientStyle::foregroundToTransparent;
        });
        requestCanvasFocus(session_);
    });
    row->addWidget(colors_);

    reverse_ = new QCheckBox(tr("Reverse"), this);
    reverse_->setAccessibleName(tr("Reverse"));
    QObject::connect(reverse_, &QCheckBox::clicked, this, [this](bool on) {
        changeGradient(session_, [on](GradientSettings& s) { s.reversed = on; });
        requestCanvasFocus(session_);
    });
    row->addWidget(reverse_);

    PaintState& paint = paintState(session_);
    opacity_ = new ValueRow({.title = tr("Opacity"), .low = 1, .high = 100, .unit = "%"}, this);
    opacity_->bind({.read = [&paint] { return paint.gradientSettings->opacity * 100; },
                    .write = [&session](double v) { changeGradient(session, [v](GradientSettings& s) { s.opacity = v / 100; }); },
                    .notices = {&paint.gradientSettings.changed()}});
    opacity_->field()->setToolTip(tr("Press 1–9 for 10–90%, 0 for 100%"));
    opacity_->field()->installEventFilter(this);
    row->addWidget(opacity_);

    row->addStretch(1);
    maskHint_ = new QLabel(tr("Mask"), this);
    QPalette secondary = maskHint_->palette();
    secondary.setColor(QPalette::WindowText, colors::secondaryText);
    maskHint_->setPalette(secondary);
    row->addWidget(maskHint_);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setAccessibleName(tr("Cancel"));
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] {
        cancelGradientEdit(session_);
        requestCanvasFocus(session_);
    });
    row->addWidget(cancel_);
    apply_ = new QPushButton(tr("Apply"), this);
    apply_->setAccessibleName(tr("Apply"));
    QObject::connect(apply_, &QPushButton::clicked, this, [this] {
        startGradientCommit(session_);
        requestCanvasFocus(session_);
    });
    row->addWidget(apply_);

    watcher_.watch(paint.gradientSettings.changed());
    watcher_.watch(paint.gradientEdit.changed());
    watcher_.watch(paint.brushSettings.changed());
    watcher_.watch(paint.backgroundColor.changed());
    watcher_.watch(paint.maskPaintWhite.changed());
    watcher_.watch(session_.target.isMaskSelected.changed());
    watcher_.watch(session_.busy.showsBusy.changed());
    watcher_.watch(session_.project.document.changed());
    refresh();
}

void GradientControls::refresh()
{
    const GradientSettings& settings = paintState(session_).gradientSettings.get();
    shape_->setCurrent(settings.shape == GradientShape::linear ? 0 : 1);
    {
        const QSignalBlocker blocker(colors_);
        colors_->setCurrentIndex(settings.style == GradientStyle::foregroundToBackground ? 0 : 1);
    }
    {
        const QSignalBlocker blocker(reverse_);
        reverse_->setChecked(settings.reversed);
    }
    ramp_->update();
    maskHint_->setVisible(session_.target.isMaskSelected.get());
    const bool pending = paintState(session_).gradientEdit.get() != nullptr;
    cancel_->setVisible(pending);
    apply_->setVisible(pending);
    setEnabled(!session_.busy.showsBusy.get() && session_.document().has_value());
}

bool GradientControls::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) requestCanvasFocus(session_);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lv::ui
