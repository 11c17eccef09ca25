#include "ui/color/ColorPickerSheet.h"

#include "color/ColorPalette.h"
#include "color/ColorPicker.h"
#include "color/ColorState.h"
#include "session/EditorSession.h"
#include "ui/widgets/FloatingPanel.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lv::ui {

namespace {

QColor opaque(const PaletteColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)); }

QColor pureHue(double hue)
{
    PickerHSB hsb;
    hsb.hue = hue;
    hsb.saturation = 1;
    hsb.brightness = 1;
    return opaque(hsb.paletteColor());
}

// A fraction of a side, 0 for what lies before it or is not a number, 1 after it.
double unit(double position, double side)
{
    const double u = position / side;
    return u > 0 ? std::min(u, 1.0) : 0.0;
}

} // namespace

// ---- Saturation and brightness ----

SaturationBrightnessField::SaturationBrightnessField(std::shared_ptr<ColorPickerState> state, int side,
                                                     std::function<void(const PickerHSB&)> set, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), side_(side), set_(std::move(set))
{
    setFixedSize(side, side);
    setAccessibleName(tr("Saturation and brightness"));
    setCursor(Qt::CrossCursor);
}

void SaturationBrightnessField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PickerHSB hsb = state_->hsb.get();
    QLinearGradient across(QPointF(0, 0), QPointF(side_, 0));
    across.setColorAt(0, colors::toneWhite);
    across.setColorAt(1, pureHue(hsb.hue));
    painter.fillRect(rect(), across);
    QLinearGradient down(QPointF(0, 0), QPointF(0, side_));
    down.setColorAt(0, Qt::transparent);
    down.setColorAt(1, colors::toneBlack);
    painter.fillRect(rect(), down);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QPointF at(hsb.saturation * side_, (1 - hsb.brightness) * side_);
    painter.setPen(QPen(colors::handleOutline, 0.75));
    painter.drawEllipse(at, 6.375, 6.375);
    painter.setPen(QPen(colors::handle, 1.5));
    painter.drawEllipse(at, 5.25, 5.25);
}

void SaturationBrightnessField::drag(QPointF at)
{
    PickerHSB hsb = state_->hsb.get();
    hsb.saturation = unit(at.x(), side_);
    hsb.brightness = 1 - unit(at.y(), side_);
    set_(hsb);
}

void SaturationBrightnessField::mousePressEvent(QMouseEvent* event) { drag(event->position()); }
void SaturationBrightnessField::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) drag(event->position());
}

// ---- Hue ----

HueStrip::HueStrip(std::shared_ptr<ColorPickerState> state, int height, std::function<void(const PickerHSB&)> set,
                   QWidget* parent)
    : QWidget(parent), state_(std::move(state)), height_(height), set_(std::move(set))
{
    setFixedSize(34, height);
    setAccessibleName(tr("Hue"));
    refreshValue();
}

void HueStrip::refreshValue()
{
    setAccessibleDescription(tr("%1 degrees").arg(std::lround(state_->hsb->hue)));
}

void HueStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF strip(7, 0, 20, height_);
    QLinearGradient ramp(strip.topLeft(), strip.bottomLeft());
    for (int i = 0; i <= 6; ++i) ramp.setColorAt(i / 6.0, pureHue(360 - 60 * i));
    painter.fillRect(strip, ramp);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 1));
    painter.drawRect(strip.adjusted(0.5, 0.5, -0.5, -0.5));
    // Arrow heads on both sides pointing at the hue.
    const double y = (1 - state_->hsb->hue / 360) * height_;
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::WindowText));
    QPainterPath left;
    left.moveTo(0, y - 5);
    left.lineTo(7, y);
    left.lineTo(0, y + 5);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(34, y - 5);
    right.lineTo(27, y);
    right.lineTo(34, y + 5);
    right.closeSubpath();
    painter.drawPath(left);
    painter.drawPath(right);
}

void HueStrip::drag(QPointF at)
{
    PickerHSB hsb = state_->hsb.get();
    hsb.hue = (1 - unit(at.y(), height_)) * 360;
    set_(hsb);
}

void HueStrip::mousePressEvent(QMouseEvent* event) { drag(event->position()); }
void HueStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) drag(event->position());
}

// ---- The sheet ----

ColorPickerSheet::ColorPickerSheet(std::shared_ptr<ColorPickerState> state, std::function<void(bool)> finish,
                                   int fieldSize, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), finish_(std::move(finish)), watcher_(this, [this] { refresh(); })
{
    setAccessibleName(tr("Color picker"));
    const auto set = [this](const PickerHSB& hsb) { setHSB(hsb); };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(14);
    row->setSizeConstraint(QLayout::SetFixedSize);
    field_ = new SaturationBrightnessField(state_, fieldSize, set, this);
    row->addWidget(field_, 0, Qt::AlignTop);
    hue_ = new HueStrip(state_, fieldSize, set, this);
    row->addWidget(hue_, 0, Qt::AlignTop);

    auto* right = new QWidget(this);
    right->setFixedSize(180, fieldSize);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    preview_ = new QWidget(right);
    preview_->setFixedSize(64, 64);
    preview_->setAccessibleName(tr("New color"));
    preview_->setAutoFillBackground(true);
    top->addWidget(preview_, 0, Qt::AlignTop);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    ok_ = new QPushButton(tr("OK"), right);
    ok_->setAccessibleName(tr("OK"));
    ok_->setFixedWidth(90);
    cancel_ = new QPushButton(tr("Cancel"), right);
    cancel_->setAccessibleName(tr("Cancel"));
    cancel_->setFixedWidth(90);
    QObject::connect(ok_, &QPushButton::clicked, this, [this] { finish_(true); });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { finish_(false); });
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    top->addLayout(buttons);
    top->addStretch(1);
    column->addLayout(top);
    column->addStretch(1);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto* hash = new QLabel("#", right);
    hash->setFixedWidth(14);
    grid->addWidget(hash, 0, 0);
    hex_ = new QLineEdit(right);
    hex_->setAccessibleName(tr("Hex color"));
    hex_->setPlaceholderText(tr("Hex"));
    hex_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    hex_->setFixedWidth(84);
    hex_->installEventFilter(this);
    QObject::connect(hex_, &QLineEdit::returnPressed, this, [this] { commitHexDraft(); });
    grid->addWidget(hex_, 0, 1, 1, 2);
    const QString letters[3] = {"R", "G", "B"};
    const QString names[3] = {tr("Red"), tr("Green"), tr("Blue")};
    for (int c = 0; c < 3; ++c) {
        channels_[c] = new ValueRow({.title = letters[c], .low = 0, .high = 255, .slider = false}, right);
        channels_[c]->label()->setFixedWidth(14);
        channels_[c]->field()->setFixedWidth(52);
        channels_[c]->field()->setAccessibleName(names[c]);
        channels_[c]->setAccessibleName(names[c]);
        channels_[c]->bind({.read = [this, c] {
                                const PaletteColor shown = displayedColor();
                                return std::round((c == 0 ? shown.red : c == 1 ? shown.green : shown.blue) * 255);
                            },
                            .write = [this, c](double v) { setChannel(c, v); },
                            .notices = {&state_->hsb.changed()}});
        grid->addWidget(channels_[c], c + 1, 0, 1, 3);
    }
    column->addLayout(grid);
    if (!std::holds_alternative<ColorPickerTarget::Dialog>(state_->target().value)) {
        hint_ = new QLabel(tr("Click the canvas to sample"), right);
        QPalette secondary = hint_->palette();
        secondary.setColor(QPalette::WindowText, colors::secondaryText);
        hint_->setPalette(secondary);
        column->addSpacing(8);
        column->addWidget(hint_);
    }
    row->addWidget(right, 0, Qt::AlignTop);

    watcher_.watch(state_->hsb.changed());
    refresh();
    refreshHexDraft();
}

PaletteColor ColorPickerSheet::displayedColor() const { return quantized(state_->hsb->paletteColor()); }

void ColorPickerSheet::setHSB(const PickerHSB& hsb)
{
    if (hsb == state_->hsb.get()) return;
    state_->hsb.set(hsb);
}

void ColorPickerSheet::setChannel(int channel, double value)
{
    if (!std::isfinite(value)) return;
    const double c = std::clamp(std::round(value), 0.0, 255.0) / 255;
    PaletteColor color = displayedColor();
    (channel == 0 ? color.red : channel == 1 ? color.green : color.blue) = c;
    PickerHSB hsb = state_->hsb.get();
    hsb.setFromRGB(color.red, color.green, color.blue);
    setHSB(hsb);
}

void ColorPickerSheet::commitHexDraft()
{
    if (const auto parsed = PaletteColor::fromHex(hex_->text().toStdString())) {
        PickerHSB hsb = state_->hsb.get();
        hsb.setFromRGB(parsed->red, parsed->green, parsed->blue);
        setHSB(hsb);
    }
    refreshHexDraft();
}

void ColorPickerSheet::refreshHexDraft() { hex_->setText(QString::fromStdString(displayedColor().hexString())); }

void ColorPickerSheet::refresh()
{
    QPalette p = preview_->palette();
    p.setColor(QPalette::Window, opaque(displayedColor()));
    preview_->setPalette(p);
    field_->update();
    hue_->refreshValue();
    hue_->update();
    if (!hex_->hasFocus()) refreshHexDraft();
}

bool ColorPickerSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == hex_ && event->type() == QEvent::FocusOut) commitHexDraft();
    return QWidget::eventFilter(watched, event);
}

void ColorPickerSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) return finish_(false);
    // Return in a field takes the typed value; elsewhere it is OK.
    const bool inField = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !inField) return finish_(true);
    QWidget::keyPressEvent(event);
}

// ---- The panel ----

void previewPickerColor(EditorSession& session)
{
    const auto& picker = colorState(session).colorPicker.get();
    if (!picker) return;
    const auto& target = picker->target().value;
    if (std::holds_alternative<ColorPickerTarget::Text>(target)) applyPickerToText(session);
    else if (std::holds_alternative<ColorPickerTarget::Effect>(target)) applyPickerColorToEffect(session);
    else if (std::holds_alternative<ColorPickerTarget::GradientMap>(target)) applyPickerToGradientMap(session);
    else if (std::holds_alternative<ColorPickerTarget::Dither>(target)) applyPickerColorToDither(session);
    else if (std::holds_alternative<ColorPickerTarget::Vignette>(target)) applyPickerColorToVignette(session);
    else if (std::holds_alternative<ColorPickerTarget::Dialog>(target)) applyPickerToDialog(session);
}

ColorPickerPanelController::ColorPickerPanelController(QObject* parent)
    : QObject(parent), panel_(new FloatingPanelController("colorPickerPanel", this))
{
}

ColorPickerPanelController::~ColorPickerPanelController() = default;

void ColorPickerPanelController::show(const std::shared_ptr<EditorSession>& session, QWidget* mainWindow)
{
    const std::shared_ptr<ColorPickerState> state = colorState(*session).colorPicker.get();
    if (!state) return;
    session_ = session;
    const std::weak_ptr<EditorSession> weak = session;
    panel_->onClose = [weak] {
        const auto s = weak.lock();
        if (s && colorState(*s).colorPicker.get()) closeColorPicker(*s, false);
    };
    auto* sheet = new ColorPickerSheet(state, [weak](bool commit) {
        if (const auto s = weak.lock()) closeColorPicker(*s, commit);
    });
    // The target follows the picker's colour live.
    const std::weak_ptr<ColorPickerState> picker = state;
    preview_ = state->hsb.changed().connect([weak, picker] {
        const auto s = weak.lock();
        if (s && picker.lock() && colorState(*s).colorPicker.get() == picker.lock()) previewPickerColor(*s);
    });
    sheet_ = sheet;
    panel_->show(QString::fromStdString(state->target().title()), sheet, PanelPlacement::automatic, mainWindow);
}

void ColorPickerPanelController::close() { panel_->dismiss(); }

} // namespace lv::ui
