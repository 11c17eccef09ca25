#include "ui/layers/LayersPanel.h"

#include "adjustments/AdjustmentLayerCommands.h"
#include "effects/EffectCommands.h"
#include "import/ImportState.h"
#include "layers/FolderCommands.h"
#include "layers/LayerCommands.h"
#include "layers/LayerState.h"
#include "masks/MaskCommands.h"
#include "selection/SelectionTools.h"
#include "session/EditorSession.h"
#include "session/SettingsStore.h"
#include "ui/layers/LayerAppearanceControls.h"
#include "ui/layers/LayerListView.h"
#include "ui/layers/LayerMenus.h"
#include "ui/widgets/ActionTable.h"
#include "ui/widgets/KeyText.h"
#include "ui/widgets/Symbols.h"
#include "ui/widgets/Theme.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lv::ui {

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, colors::divider);
    line->setPalette(p);
    return line;
}

QLabel* styledLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

class SymbolView final : public QWidget {
    Q_OBJECT
public:
    SymbolView(Symbol symbol, int side, QWidget* parent) : QWidget(parent), symbol_(symbol)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        drawSymbol(p, symbol_, rect(), colors::secondaryText);
    }

private:
    Symbol symbol_;
};

QToolButton* makeToolbarButton(Symbol symbol, const QString& name, const QString& help, const QString& accessible,
                           QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, colors::secondaryText));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(help);
    button->setAccessibleName(accessible);
    button->setFixedSize(34, 40);
    return button;
}

} // namespace

LayersPanel::LayersPanel(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), watcher_(this, [this] { refresh(); })
{
    setAccessibleName(tr("Layers"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colors::panel);
    setPalette(p);
    const double stored = double(layersPanelSettings::width.read(session_.settings()));
    setFixedWidth(int(std::clamp(stored, layersPanelSettings::minWidth, layersPanelSettings::maxWidth)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 18, 18, 18);
    headerRow->addWidget(styledLabel(tr("Layers"), uiFont(12, QFont::DemiBold), colors::text, header));
    headerRow->addStretch(1);
    count_ = styledLabel("0", uiFont(11), colors::tertiaryText, header);
    count_->setObjectName("layerCount");
    count_->setAccessibleName(tr("Number of layers"));
    headerRow->addWidget(count_);
    column->addWidget(header);
    column->addWidget(divider(this));

    appearance_ = new LayerAppearanceControls(session_, this);
    column->addWidget(appearance_);
    column->addWidget(divider(this));

    content_ = new QStackedWidget(this);
    auto* empty = new QWidget(content_);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new SymbolView(Symbol::layers, 30, empty), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(styledLabel(tr("No layers yet"), uiFont(12, QFont::Medium), colors::secondaryText, empty), 0,
                           Qt::AlignHCenter);
    emptyDetail_ = styledLabel({}, uiFont(11), colors::secondaryText, empty);
    emptyDetail_->setAlignment(Qt::AlignHCenter);
    emptyDetail_->setWordWrap(true);
    emptyColumn->addWidget(emptyDetail_);
    emptyColumn->addStretch(1);
    content_->addWidget(empty);
    list_ = new LayerListView(session_, content_);
    content_->addWidget(list_);
    column->addWidget(content_, 1);
    column->addWidget(divider(this));

    toolbar_ = new QWidget(this);
    toolbar_->setObjectName("layersToolbar");
    auto* tools = new QHBoxLayout(toolbar_);
    tools->setContentsMargins(8, 4, 8, 4);
    tools->setSpacing(0);
    const QString newLayerChord = ShortcutChord{"n", command | shift}.displayText();
    const QString groupChord = ShortcutChord{"g", command}.displayText();
    auto* newLayer = makeToolbarButton(Symbol::plusSquare, "addBlankLayer", tr("New blank layer (%1)").arg(newLayerChord),
                                   tr("New blank layer"), toolbar_);
    QObject::connect(newLayer, &QToolButton::clicked, this, [this] { addBlankLayer(session_); });
    tools->addWidget(newLayer);
    auto* folder = makeToolbarButton(Symbol::folderBadgePlus, "newFolder",
                                 tr("Group selected layers (%1)").arg(groupChord), tr("New folder"), toolbar_);
    QObject::connect(folder, &QToolButton::clicked, this, [this] { groupSelectedLayers(session_); });
    tools->addWidget(folder);
    auto* mask = makeToolbarButton(Symbol::layerMask, "addLayerMask", {}, tr("Add layer mask"), toolbar_);
    QObject::connect(mask, &QToolButton::clicked, this, [this] { addMask(); });
    tools->addWidget(mask);

    auto* effects = makeToolbarButton(Symbol::sparkles, "layerEffects", tr("Layer effects: stroke and drop shadow"),
                                  tr("Layer effects"), toolbar_);
    auto* effectsMenu = new QMenu(effects);
    effectsMenu->setObjectName("layerEffectsMenu");
    for (LayerEffectKind kind : allLayerEffectKinds) {
        QAction* item = effectsMenu->addAction(QString::fromUtf8(rawValue(kind)) + QStringLiteral("\u2026"));
        QObject::connect(item, &QAction::triggered, this, [this, kind] { addLayerEffect(session_, kind); });
    }
    effects->setMenu(effectsMenu);
    effects->setPopupMode(QToolButton::InstantPopup);
    tools->addWidget(effects);

    auto* adjustments = makeToolbarButton(Symbol::circleLeftHalf, "newAdjustmentLayer", tr("New adjustment layer"),
                                      tr("New adjustment layer"), toolbar_);
    auto* adjustmentsMenu = new QMenu(adjustments);
    adjustmentsMenu->setObjectName("newAdjustmentMenu");
    for (AdjustmentKind kind : allAdjustmentKinds) {
        QAction* item = adjustmentsMenu->addAction(QString::fromUtf8(rawValue(kind)));
        QObject::connect(item, &QAction::triggered, this, [this, kind] { addAdjustmentLayer(session_, kind); });
    }
    adjustments->setMenu(adjustmentsMenu);
    adjustments->setPopupMode(QToolButton::InstantPopup);
    tools->addWidget(adjustments);
    tools->addStretch(1);
    auto* trash = makeToolbarButton(Symbol::trash, "deleteLayer", {}, {}, toolbar_);
    QObject::connect(trash, &QToolButton::clicked, this, [this] { deleteSelectedLayersOrMask(session_); });
    tools->addWidget(trash);
    column->addWidget(toolbar_);

    LayerState& layers = layerState(session_);
    watcher_.watch(session_.project.document.changed());
    watcher_.watch(session_.target.selectedLayerIDs.changed());
    watcher_.watch(session_.target.activeLayerID.changed());
    watcher_.watch(session_.target.isMaskSelected.changed());
    watcher_.watch(session_.edits().changed());
    watcher_.watch(session_.busy.showsBusy.changed());
    watcher_.watch(layers.effectSelection.changed());
    refresh();
}

void LayersPanel::setPanelWidth(double width)
{
    const double clamped = std::clamp(width, layersPanelSettings::minWidth, layersPanelSettings::maxWidth);
    setFixedWidth(int(clamped));
    layersPanelSettings::width.write(session_.settings(), int64_t(clamped));
}

QString LayersPanel::countText() const { return count_->text(); }

QString LayersPanel::emptyText() const { return emptyDetail_->text(); }

QToolButton* LayersPanel::toolbarButton(const QString& name) const { return toolbar_->findChild<QToolButton*>(name); }

void LayersPanel::addMask()
{
    // Alt held as the button is clicked inverts the mask.
    const bool reveals = !QApplication::keyboardModifiers().testFlag(Qt::AltModifier);
    addMaskFromSelection(session_, reveals);
}

void LayersPanel::refresh()
{
    const auto& doc = session_.document();
    const size_t count = doc ? doc->layers.size() : 0;
    count_->setText(QString::number(qulonglong(count)));
    content_->setCurrentIndex(count > 0 ? 1 : 0);
    emptyDetail_->setText(doc ? tr("Import an image or add a blank layer.") : tr("Create a canvas or import an image."));

    const bool canEdit = session_.canEditDocument();
    const ImageLayer* active = session_.activeLayer();
    const bool oneSelected = session_.target.selectedLayerIDs->size() == 1;
    toolbarButton("addBlankLayer")->setEnabled(canEdit);
    toolbarButton("newFolder")->setEnabled(canEdit);
    QToolButton* mask = toolbarButton("addLayerMask");
    mask->setEnabled(canEdit && oneSelected && active && !active->mask);
    mask->setToolTip(doc && doc->selection ? tr("Add layer mask revealing the selection (Alt-click to hide it)")
                                           : tr("Add layer mask (Alt-click for a black mask)"));
    toolbarButton("layerEffects")->setEnabled(canAddLayerEffect(session_));
    toolbarButton("newAdjustmentLayer")->setEnabled(canEdit);
    QToolButton* trash = toolbarButton("deleteLayer");
    trash->setEnabled(canEdit && active);
    trash->setToolTip(deleteButtonTitle(session_));
    trash->setAccessibleName(deleteButtonTitle(session_));
}

} // namespace lv::ui

#include "LayersPanel.moc"
