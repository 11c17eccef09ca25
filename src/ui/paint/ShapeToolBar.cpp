/*
 * Shows the shape tool's settings as a row of controls and keeps that row in step with the
 * session. A click or an edited value goes straight into the session's shape state; the watcher
 * then calls refresh(), which reads the state back to check the kind, show the size row that kind
 * uses and enable or disable the bar. The destructor has an order to keep: connections and event
 * filters go first, then the two rows, because eventFilter() reads both row pointers.
 */
#include "ui/paint/ShapeToolBar.h"

#include "color/ColorPalette.h"
#include "paint/PaintState.h"
#include "session/EditorSession.h"
#include "text/ShapeState.h"
#include "ui/widgets/CanvasFocus.h"
#include "ui/widgets/SessionColorSwatch.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

namespace lv::ui {

namespace {

QString kindTitle(ShapeKind kind)
{
    switch (kind) {
    case ShapeKind::rectangle: return ShapeToolBar::tr("Rectangle");
    case ShapeKind::ellipse: return ShapeToolBar::tr("Ellipse");
    case ShapeKind::line: return ShapeToolBar::tr("Line");
    }
    return {};
}

} // namespace

ShapeToolBar::ShapeToolBar(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), watcher_(this, [this] { refresh(); })
{
    setFont(optionsBarFont());
    ShapeState& shapes = shapeState(session_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);
    auto* title = new QLabel(tr("Shape"), this);
    title->setFont(optionsBarTitleFont());
    row->addWidget(title);

    // The kinds as one segmented row of checkable buttons.
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    kinds_ = new QButtonGroup(this);
    kinds_->setExclusive(true);
    for (const ShapeKind kind : allShapeKinds) {
        auto* button = new QToolButton(this);
        button->setText(kindTitle(kind));
        button->setAutoRaise(true); // the chosen kind shows a raised box, the others none
        button->setCheckable(true);
        button->setAccessibleName(kindTitle(kind));
        button->setToolTip(tr("Shift-U (or Tab) steps through Rectangle, Ellipse and Line"));
        // The kind's number is the button's id: idClicked hands it back to be cast to ShapeKind,
        // and refresh() finds the button with it.
        kinds_->addButton(button, int(kind));
        segments->addWidget(button);
    }
    QObject::connect(kinds_, &QButtonGroup::idClicked, this, [this](int id) {
        ShapeState& s = shapeState(session_);
        // A shape still being drawn belongs to the old kind, so it is dropped before the new kind
        // is set.
        if (s.shapeDraft.get()) dropShapeDraft(session_);
        s.shapeKind.set(ShapeKind(id));
    });
    row->addLayout(segments);

    // The row takes values up to 5000 while its slider ends at sliderHigh, 100 for Width and 200
    // for Radius. The value reference is the session's own Tracked, so the lambdas stay valid
    // after this call, as long as the shape state outlives the row.
    const auto sizeRow = [this](const QString& title, double low, double sliderHigh, Tracked<double>& value,
                                const QString& help) {
        auto* r = new ValueRow(ValueRowSpec{.title = title, .low = low, .high = 5000, .decimals = 0, .step = 1,
                                            .sensitivity = 1, .slider = true, .sliderHigh = sliderHigh,
                                            .unit = tr("px")},
                               this);
        r->slider()->setFixedWidth(100);
        r->field()->setPlaceholderText(title);
        r->setToolTip(help);
        r->field()->installEventFilter(this);
        r->bind({[&value] { return value.get(); }, [&value](double v) { value.set(v); }, {}, {},
                 {&value.changed()}});
        return r;
    };
    width_ = sizeRow(tr("Width"), 1, 100, shapes.shapeLineWidth, {});
    radius_ = sizeRow(tr("Radius"), 0, 200, shapes.shapeCornerRadius,
                      tr("Round the rectangle's corners by this many pixels; 0 keeps them square"));
    row->addWidget(width_);
    row->addWidget(radius_);

    auto* fillGroup = new QHBoxLayout;
    fillGroup->setSpacing(6);
    fillGroup->addWidget(new QLabel(tr("Fill"), this));
    fill_ = new SessionColorSwatch(session_,
                                   {[this] { return swatchColor(session_, false); },
                                    [this] { openPaletteColorPicker(session_, false); }},
                                   this);
    fill_->setObjectName("shapeFillSwatch");
    fill_->setAccessibleName(tr("Fill color"));
    fill_->setToolTip(tr("Shapes fill with the foreground color; click to change it"));
    fillGroup->addWidget(fill_);
    row->addLayout(fillGroup);
    row->addStretch(1);

    watcher_.watch(shapes.shapeKind.changed());
    watcher_.watch(paintState(session_).brushSettings.changed());
    watcher_.watch(session_.project.document.changed());
    watcher_.watch(session_.busy.showsBusy.changed());
    // No signal has led here yet, so the first reading of the state is made by hand.
    refresh();
}

ShapeToolBar::~ShapeToolBar()
{
    // ~QWidget deletes the remaining children only after this class's members are gone, so a late
    // signal from one of them must no longer reach the bar's lambdas.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
    // Both filters come off before either row goes: eventFilter() evaluates width_->field() first,
    // so an event from the radius field after width_ is deleted would read freed memory.
    width_->field()->removeEventFilter(this);
    radius_->field()->removeEventFilter(this);
    // The rows write through this bar: they go while it is still whole (a focused field commits as it goes).
    delete width_;
    delete radius_;
}

QToolButton* ShapeToolBar::kindButton(int index) const
{
    // The cast holds because the constructor adds only QToolButtons; an unknown index gives null.
    return static_cast<QToolButton*>(kinds_->button(index));
}

bool ShapeToolBar::eventFilter(QObject* watched, QEvent* event)
{
    // Return and Escape in a field hand the keyboard back to the canvas; the field commits as it loses it.
    if ((watched == width_->field() || watched == radius_->field()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            requestCanvasFocus(session_);
            // Escape stops here; Return and Enter still go on to the field.
            return key == Qt::Key_Escape;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ShapeToolBar::refresh()
{
    setEnabled(session_.document().has_value() && !session_.busy.showsBusy.get());
    const ShapeKind kind = shapeState(session_).shapeKind.get();
    {
        // The exclusive group unchecks the previous kind by itself, and its own signals are held
        // back meanwhile.
        const QSignalBlocker quiet(kinds_);
        kinds_->button(int(kind))->setChecked(true);
    }
    // An ellipse has neither a line width nor a corner radius, so both rows hide for it.
    width_->setVisible(kind == ShapeKind::line);
    radius_->setVisible(kind == ShapeKind::rectangle);
    fill_->update();
}

} // namespace lv::ui
