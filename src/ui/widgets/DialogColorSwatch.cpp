#include "ui/widgets/DialogColorSwatch.h"

#include "color/ColorPalette.h"
#include "color/ColorState.h"
#include "ui/widgets/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace lv::ui {

namespace {

QColor qColor(const PaletteColor& c)
{
    const PaletteColor v = c.clamped();
    return QColor::fromRgbF(float(v.red), float(v.green), float(v.blue));
}

bool isDialogPicker(const std::shared_ptr<ColorPickerState>& picker)
{
    return picker && std::holds_alternative<ColorPickerTarget::Dialog>(picker->target().value);
}

} // namespace

DialogColorSwatch::DialogColorSwatch(std::weak_ptr<EditorSession> session, QString title, const QString& help,
                                     QWidget* parent)
    : QToolButton(parent), session_(std::move(session)), title_(std::move(title))
{
    setToolTip(help);
    setAccessibleName(title_);
    setFixedSize(44, 22);
    setCursor(Qt::PointingHandCursor);
    QObject::connect(this, &QToolButton::clicked, this, [this] { openPicker(); });
}

DialogColorSwatch::DialogColorSwatch(std::weak_ptr<EditorSession> session, QString title, const QString& help,
                                     ColorSwatchRoute route, QWidget* parent)
    : DialogColorSwatch(std::move(session), std::move(title), help, parent)
{
    route_ = std::move(route);
}

DialogColorSwatch::~DialogColorSwatch()
{
    onColorChange = nullptr; // the dialog that listens is going away too
    if (!isPickerOpen()) return;
    if (const auto session = session_.lock()) closeColorPicker(*session, true);
}

void DialogColorSwatch::setColor(const PaletteColor& color)
{
    if (color == color_) return;
    color_ = color;
    update();
}

std::shared_ptr<ColorPickerState> DialogColorSwatch::pickerState() const
{
    return isPickerOpen() ? picker_.lock() : nullptr;
}

bool DialogColorSwatch::isPickerOpen() const
{
    const auto session = session_.lock();
    if (!session) return false;
    const auto& picker = colorState(*session).colorPicker.get();
    if (route_.open) return picker && picker == picker_.lock();
    return picker && picker == picker_.lock() && isDialogPicker(picker) &&
           std::get<ColorPickerTarget::Dialog>(picker->target().value).title == title_.toStdString();
}

void DialogColorSwatch::openPicker()
{
    const auto shared = session_.lock();
    if (!shared || colorState(*shared).colorPicker.get()) return; // one picker per tab
    const QPointer<DialogColorSwatch> self(this);
    if (route_.open) {
        route_.open(*shared);
    } else {
        openDialogColorPicker(*shared, title_.toStdString(), color_, [self](const PaletteColor& c) {
            if (self && self->onColorChange) self->onColorChange(c);
        });
    }
    const std::shared_ptr<ColorPickerState> state = colorState(*shared).colorPicker.get();
    if (!state || (!route_.open && !isDialogPicker(state))) return;
    picker_ = state;
    const auto apply = route_.apply ? route_.apply : std::function<void(EditorSession&)>(applyPickerToDialog);
    // The dialog's colour follows the picker step by step.
    const std::weak_ptr<EditorSession> session = session_;
    const std::weak_ptr<ColorPickerState> opened = state;
    following_ = state->hsb.changed().connect([session, opened, apply] {
        const auto s = session.lock();
        if (s && opened.lock() && colorState(*s).colorPicker.get() == opened.lock()) apply(*s);
    });
    if (!route_.open) applyPickerToDialog(*shared);
}

void DialogColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 5, 5);
    painter.fillPath(shape, qColor(color_));
    painter.setPen(QPen(isEnabled() ? whiteAlpha(underMouse() ? 0.6 : 0.35) : whiteAlpha(0.15), 1));
    painter.drawPath(shape);
}

void dismissDialogColorPicker(EditorSession& session)
{
    if (isDialogPicker(colorState(session).colorPicker.get())) closeColorPicker(session, true);
}

} // namespace lv::ui
