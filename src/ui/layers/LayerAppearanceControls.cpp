#include "ui/layers/LayerAppearanceControls.h"

#include "layers/AppearanceCommands.h"
#include "session/EditorSession.h"
#include "ui/layers/BlendModePicker.h"
#include "ui/widgets/CanvasFocus.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

namespace lv::ui {

namespace {

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(uiFont(11));
    return label;
}

double opacityPercent(const EditorSession& s)
{
    const ImageLayer* active = s.activeLayer();
    return active ? active->opacity * 100 : 100;
}

} // namespace

LayerAppearanceControls::LayerAppearanceControls(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), watcher_(this, [this] { refresh(); })
{
    setObjectName("layerAppearance");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    blendRow_ = new QWidget(this);
    auto* blend = new QHBoxLayout(blendRow_);
    blend->setContentsMargins(0, 0, 0, 0);
    blend->addWidget(captionLabel(tr("Blend"), blendRow_));
    picker_ = new BlendModePicker(session_, blendRow_);
    blend->addWidget(picker_, 1);
    column->addWidget(blendRow_);

    opacity_ = new ValueRow({.title = tr("Opacity"), .low = 0, .high = 100, .decimals = 0, .unit = "%"}, this);
    opacity_->label()->setFont(uiFont(11));
    opacity_->field()->setAccessibleName(tr("Opacity percent"));
    opacity_->field()->setFixedWidth(44);
    opacity_->field()->installEventFilter(this);
    column->addWidget(opacity_);

    watcher_.watch(session_.project.document.changed());
    watcher_.watch(session_.target.activeLayerID.changed());
    watcher_.watch(session_.target.selectedLayerIDs.changed());
    watcher_.watch(session_.edits().changed());
    watcher_.watch(session_.busy.showsBusy.changed());
    refresh();
}

LayerAppearanceControls::~LayerAppearanceControls()
{
    // Controls that go away close an opacity drag they left open.
    commitOpacityEdit(session_);
}

void LayerAppearanceControls::bindToActiveLayer()
{
    layerID_ = session_.activeLayerID();
    bound_ = true;
    opacity_->bind({.read = [this] { return opacityPercent(session_); },
                    .write = [this](double percent) { applyPercent(percent); },
                    .begin = [this] { beginOpacityEdit(session_); },
                    .end = [this] { commitOpacityEdit(session_); },
                    .notices = {&session_.project.document.changed()}});
}

void LayerAppearanceControls::applyPercent(double percent)
{
    // Written only to the layer the row was bound to.
    if (layerID_ != session_.activeLayerID()) return;
    const double p = std::isnan(percent) || percent < 0 ? 0 : std::min(percent, 100.0);
    setActiveLayerOpacity(session_, p / 100);
}

void LayerAppearanceControls::refresh()
{
    // Another active layer: the row starts afresh on it (an open drag of the old one ends).
    if (!bound_ || layerID_ != session_.activeLayerID()) bindToActiveLayer();
    const bool oneLayer = session_.activeLayer() && session_.target.selectedLayerIDs->size() == 1;
    setEnabled(session_.canEditDocument() && oneLayer);
    blendRow_->setEnabled(canChangeBlendMode(session_));
}

bool LayerAppearanceControls::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = opacity_->field();
    if (watched != field) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Escape both end the entry (keeping what was typed) and
        // give the keyboard back to the canvas.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            field->clearFocus();
            requestCanvasFocus(session_);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut && !field->isModified()) {
        // Leaving the field applies the whole percentage it shows, as typed text would.
        const auto shown = parseTypedNumber(field->text());
        if (shown && std::round(*shown) != opacityPercent(session_) && layerID_ == session_.activeLayerID()) {
            beginOpacityEdit(session_);
            applyPercent(std::round(*shown));
            commitOpacityEdit(session_);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lv::ui
