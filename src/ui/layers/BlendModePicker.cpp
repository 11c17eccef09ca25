#include "ui/layers/BlendModePicker.h"

#include "layers/AppearanceCommands.h"
#include "layers/LayerState.h"
#include "session/EditorSession.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

namespace lv::ui {

namespace {

// The first mode of each group after the first.
bool startsGroup(LayerBlendMode mode)
{
    switch (mode) {
    case LayerBlendMode::darken:
    case LayerBlendMode::lighten:
    case LayerBlendMode::overlay:
    case LayerBlendMode::difference:
    case LayerBlendMode::hue: return true;
    default: return false;
    }
}

std::optional<LayerBlendMode> modeOf(const QString& title) { return parseLayerBlendMode(title.toStdString()); }

} // namespace

BlendModePicker::BlendModePicker(EditorSession& session, QWidget* parent)
    : QComboBox(parent), session_(session), watcher_(this, [this] { refresh(); })
{
    setObjectName("blendModePicker");
    setAccessibleName(tr("Blend mode"));
    setMaxVisibleItems(30);
    for (LayerBlendMode mode : allLayerBlendModes) {
        if (startsGroup(mode)) insertSeparator(count());
        addItem(QString::fromUtf8(rawValue(mode)));
    }
    QObject::connect(this, qOverload<int>(&QComboBox::highlighted), this, [this](int index) { highlight(index); });
    QObject::connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { choose(index); });
    watcher_.watch(session_.project.document.changed());
    watcher_.watch(session_.target.activeLayerID.changed());
    watcher_.watch(session_.target.selectedLayerIDs.changed());
    watcher_.watch(session_.edits().changed());
    watcher_.watch(session_.busy.showsBusy.changed());
    refresh();
}

BlendModePicker::~BlendModePicker()
{
    // Going away with the list open: the preview goes with it, at once.
    if (tracking_) previewBlendMode(session_, std::nullopt, std::nullopt);
}

void BlendModePicker::refresh()
{
    setEnabled(canChangeBlendMode(session_));
    if (tracking_) return;
    const ImageLayer* active = session_.activeLayer();
    const LayerBlendMode mode = active ? active->blendMode : LayerBlendMode::normal;
    const QSignalBlocker quiet(this);
    setCurrentIndex(findText(QString::fromUtf8(rawValue(mode))));
}

void BlendModePicker::showPopup()
{
    tracking_ = true;
    layerID_ = session_.activeLayerID();
    highlighted_.reset();
    QComboBox::showPopup();
}

void BlendModePicker::hidePopup()
{
    QComboBox::hidePopup();
    if (!tracking_) return;
    tracking_ = false;
    QPointer<BlendModePicker> self(this);
    // After a pick, which comes first, there is nothing left to clear.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->tracking_) return;
        if (layerState(self->session_).blendPreview.get()) previewBlendMode(self->session_, std::nullopt, std::nullopt);
        self->refresh();
    });
}

void BlendModePicker::highlight(int index)
{
    if (!tracking_) return;
    const auto mode = modeOf(itemText(index));
    if (!mode) return;
    highlighted_ = mode;
    previewBlendMode(session_, mode, layerID_);
}

void BlendModePicker::choose(int index)
{
    if (session_.activeLayerID() != layerID_) {
        highlighted_.reset();
        refresh();
        return;
    }
    const auto mode = highlighted_ ? highlighted_ : modeOf(itemText(index));
    highlighted_.reset();
    if (!mode) return;
    setActiveLayerBlendMode(session_, *mode);
    const QSignalBlocker quiet(this);
    setCurrentIndex(findText(QString::fromUtf8(rawValue(*mode))));
    if (const auto& redraw = session_.notices.refreshCanvasPreview.get()) redraw();
}

} // namespace lv::ui
