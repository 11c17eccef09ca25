/*
 * Shows a colour button and runs the colour dialog behind it. A click first opens the session's
 * picker state, then a QColorDialog on top of it; each change in the dialog is written to that
 * state and applied from there, and finishing the dialog closes the state. The swatch does not
 * recolour itself on a pick: its owner hears of the colour and calls setColor.
 */
#include "ui/DialogColorSwatch.h"

#include "color/ColorPalette.h"
#include "color/ColorState.h"
#include "ui/Theme.h"

#include <QColorDialog>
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

QColorDialog* DialogColorSwatch::pickerDialog() const { return qobject_cast<QColorDialog*>(picker_.data()); }

bool DialogColorSwatch::isPickerOpen() const
{
    const auto session = session_.lock();
    if (!session) return false;
    const auto& picker = colorState(*session).colorPicker.get();
    // A routed picker has a target of its own kind, so it is recognised by being the very state
    // this swatch opened; a dialog's picker is recognised by its title.
    if (route_.open) return picker_ && picker && picker == opened_.lock();
    return picker_ && isDialogPicker(picker) &&
           std::get<ColorPickerTarget::Dialog>(picker->target().value).title == title_.toStdString();
}

void DialogColorSwatch::openPicker()
{
    const auto shared = session_.lock();
    if (!shared || colorState(*shared).colorPicker.get()) return; // one picker per tab
    // The callback below is handed to the session and may be called after the swatch is gone.
    const QPointer<DialogColorSwatch> self(this);
    if (route_.open) {
        route_.open(*shared);
    } else {
        openDialogColorPicker(*shared, title_.toStdString(), color_, [self](const PaletteColor& c) {
            if (self && self->onColorChange) self->onColorChange(c);
        });
    }
    const std::shared_ptr<ColorPickerState> state = colorState(*shared).colorPicker.get();
    // Opening may have left no picker, or one of another kind; then no dialog is shown.
    if (!state || (!route_.open && !isDialogPicker(state))) return;
    opened_ = state;
    const std::weak_ptr<ColorPickerState> opened = state;
    const std::weak_ptr<EditorSession> session = session_;
    // Compares the state itself, so a dialog that outlives its picker cannot write into one opened
    // later.
    const auto stillOpen = [session, opened] {
        const auto s = session.lock();
        if (!s) return false;
        const auto& current = colorState(*s).colorPicker.get();
        return current && current == opened.lock();
    };

    auto* dialog = new QColorDialog(qColor(color_), window());
    picker_ = dialog;
    dialog->setObjectName("dialogColorPicker");
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowTitle(QString::fromStdString(state->target().title()));
    // Deletion on closing also clears picker_, which isPickerOpen relies on.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    const auto apply = route_.apply ? route_.apply : std::function<void(EditorSession&)>(applyPickerToDialog);
    QObject::connect(dialog, &QColorDialog::currentColorChanged, dialog, [session, stillOpen, opened, apply](const QColor& c) {
        // Passing this test also means that both weak pointers can be locked below.
        if (!stillOpen()) return;
        PickerHSB hsb;
        hsb.setFromRGB(c.redF(), c.greenF(), c.blueF());
        opened.lock()->hsb.set(hsb);
        apply(*session.lock());
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [session, stillOpen](int result) {
        // When the session's picker has already been closed elsewhere, there is nothing left to
        // close. Any result but Accepted counts as cancelling.
        if (stillOpen()) closeColorPicker(*session.lock(), result == QDialog::Accepted);
    });
    dialog->open();
}

void DialogColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the outline: 44 by 22 becomes 41 by 19, and the 1-pixel pen covers
    // the ring from 1 to 2 pixels inside the edge.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 5, 5);
    painter.fillPath(shape, qColor(color_));
    painter.setPen(QPen(isEnabled() ? whiteAlpha(underMouse() ? 0.6 : 0.35) : whiteAlpha(0.15), 1));
    painter.drawPath(shape);
}

void dismissDialogColorPicker(EditorSession& session)
{
    // A picker with any other target stays open.
    if (isDialogPicker(colorState(session).colorPicker.get())) closeColorPicker(session, true);
}

} // namespace lv::ui
