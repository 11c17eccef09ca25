#include "ui/layers/LayerMenus.h"

#include "effects/EffectCommands.h"
#include "layers/ClippingCommands.h"
#include "layers/DuplicateLayers.h"
#include "layers/FolderCommands.h"
#include "layers/LayerCommands.h"
#include "layers/LayerSelection.h"
#include "layers/MergeCommands.h"
#include "masks/MaskCommands.h"
#include "model/LayerHierarchy.h"
#include "model/LayerOrder.h"
#include "selection/SelectionTools.h"
#include "session/EditorSession.h"

#include <QApplication>
#include <QMenu>

namespace lv::ui {

namespace {

bool editing(const EditorSession& s) { return s.canEditDocument(); }

// Runs a command on the active layer, when there is one.
std::function<void()> withActive(EditorSession& s, std::function<void(EditorSession&, const Uuid&)> command)
{
    return [&s, command = std::move(command)] {
        if (const auto id = s.activeLayerID()) command(s, *id);
    };
}

} // namespace

std::vector<Uuid> selectedLayerRoots(const EditorSession& session)
{
    const auto& doc = session.document();
    if (!doc) return {};
    UuidSet chosen = session.target.selectedLayerIDs.get();
    if (const auto active = session.activeLayerID()) chosen.insert(*active);
    UuidSet nested;
    for (const Uuid& id : chosen) nested.merge(LayerHierarchy::descendantLayerIDs(doc->layers, id));
    std::vector<Uuid> roots;
    for (const ImageLayer& layer : doc->layers)
        if (chosen.contains(layer.id) && !nested.contains(layer.id)) roots.push_back(layer.id);
    return roots;
}

void duplicateSelectedLayers(EditorSession& session)
{
    if (!session.canEditDocument()) return;
    const auto roots = selectedLayerRoots(session);
    if (!roots.empty()) duplicateLayers(session, roots, "Duplicate Layer");
}

QString clippingTitle(const EditorSession& s)
{
    const ImageLayer* active = s.activeLayer();
    return active && active->maskSourceID ? QObject::tr("Release Clipping Mask") : QObject::tr("Create Clipping Mask");
}

bool canToggleActiveClipping(const EditorSession& s)
{
    const auto id = s.activeLayerID();
    return id && canToggleClippingMask(s, *id);
}

QString visibilityTitle(const EditorSession& s)
{
    const ImageLayer* active = s.activeLayer();
    return active && !active->isVisible ? QObject::tr("Show Layer") : QObject::tr("Hide Layer");
}

QString mergeTitle(const EditorSession& s)
{
    const auto plan = mergePlan(s);
    return plan ? QString::fromStdString(plan->action) : QObject::tr("Merge Down");
}

QString layerMenuDeleteTitle(const EditorSession& s)
{
    if (const auto effect = selectedEffect(s)) return QObject::tr("Delete %1").arg(QString::fromUtf8(rawValue(effect->kind)));
    const ImageLayer* active = s.activeLayer();
    if (s.target.isMaskSelected.get() && active && active->mask) return QObject::tr("Delete Layer Mask");
    return s.target.selectedLayerIDs->size() < 2 ? QObject::tr("Delete Layer") : QObject::tr("Delete Layers");
}

QString deleteButtonTitle(const EditorSession& s)
{
    if (selectedEffect(s)) return QObject::tr("Delete selected effect");
    if (s.target.isMaskSelected.get()) return QObject::tr("Delete layer mask");
    if (s.target.selectedLayerIDs->size() >= 2) return QObject::tr("Delete selected layers");
    return QObject::tr("Delete selected layer");
}

QString adjustmentItemTitle(AdjustmentKind kind)
{
    const QString title = QString::fromUtf8(rawValue(kind));
    return kind == AdjustmentKind::invert ? title : title + QStringLiteral("\u2026");
}

std::vector<LayerMenuEntry> layerContextMenu(EditorSession& s, const Uuid& rowLayer)
{
    if (s.target.selectedLayerIDs->empty()) activateLayer(s, rowLayer);
    const ImageLayer* row = s.document() ? findLayer(s.document()->layers, rowLayer) : nullptr;
    const ImageLayer* active = s.activeLayer();
    const bool canEdit = editing(s);
    const bool hasMask = active && active->mask;
    const size_t selected = s.target.selectedLayerIDs->size();

    std::vector<LayerMenuEntry> entries;
    entries.push_back({QObject::tr("Duplicate Layer"), canEdit && active, [&s] { duplicateSelectedLayers(s); }});
    entries.push_back({QObject::tr("Rename\u2026"), canEdit && active && selected == 1,
                       withActive(s, [](EditorSession& s, const Uuid& id) {
                           if (s.canEditDocument()) beginLayerRename(s, id);
                       })});
    const QString deleteTitle = s.target.isMaskSelected.get() && hasMask ? QObject::tr("Delete Mask")
                                : selected < 2                           ? QObject::tr("Delete Layer")
                                                                         : QObject::tr("Delete Selected Layers");
    entries.push_back({deleteTitle, canEdit && active, [&s] { deleteSelectedLayersOrMask(s); }});
    entries.push_back({.separator = true});
    entries.push_back({clippingTitle(s), canToggleActiveClipping(s), withActive(s, toggleClippingMask)});
    const bool roomForFolder = s.document() && s.document()->layers.size() < maxDocumentLayers;
    entries.push_back({QObject::tr("Group Selected Layers"), canEdit && roomForFolder && selected > 0,
                       [&s] { groupSelectedLayers(s); }});
    if (row && row->isGroup)
        entries.push_back({QObject::tr("Ungroup Layers"), canEdit && active && active->isGroup,
                           [&s] { ungroupActiveFolder(s); }});
    entries.push_back({QObject::tr("Move Out of Folder"), canEdit && active && active->parentID,
                       [&s] { moveLayerOutOfFolder(s); }});
    entries.push_back({mergeTitle(s), mergePlan(s).has_value(), [&s] {
                           if (mergeLayers(s) == MergeOutcome::failed) QApplication::beep();
                       }});
    entries.push_back({.separator = true});
    const bool canAddMask = canEdit && selected == 1 && active && !active->mask;
    const auto addMask = [&s](bool reveal) {
        return withActive(s, [reveal](EditorSession& s, const Uuid& id) {
            selectLayerMask(s, id, false);
            addMaskFromSelection(s, reveal);
        });
    };
    entries.push_back({QObject::tr("Add Mask"), canAddMask, {},
                       {{QObject::tr("Reveal All (White)"), canAddMask, addMask(true)},
                        {QObject::tr("Hide All (Black)"), canAddMask, addMask(false)}}});
    const bool maskCommands = canEdit && selected == 1 && hasMask;
    entries.push_back({hasMask && !active->mask->isEnabled ? QObject::tr("Enable Mask") : QObject::tr("Disable Mask"),
                       maskCommands, withActive(s, [](EditorSession& s, const Uuid& id) {
                           selectLayerMask(s, id, false);
                           toggleLayerMaskEnabled(s);
                       })});
    entries.push_back({QObject::tr("Delete Mask"), maskCommands, withActive(s, [](EditorSession& s, const Uuid& id) {
                           selectLayerMask(s, id, false);
                           deleteLayerMask(s);
                       })});
    entries.push_back({hasMask && !active->mask->isLinked ? QObject::tr("Link Mask") : QObject::tr("Unlink Mask"),
                       canEdit && hasMask && !active->isGroup && !active->adjustment,
                       withActive(s, toggleLayerMaskLink)});
    entries.push_back({.separator = true});
    entries.push_back({visibilityTitle(s), canEdit && active, withActive(s, toggleLayerVisibility)});
    return entries;
}

QMenu* makeMenu(const std::vector<LayerMenuEntry>& entries, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (const LayerMenuEntry& entry : entries) {
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        if (!entry.submenu.empty()) {
            QMenu* sub = makeMenu(entry.submenu, menu);
            sub->setTitle(entry.title);
            sub->setEnabled(entry.enabled);
            menu->addMenu(sub);
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        action->setEnabled(entry.enabled);
        QObject::connect(action, &QAction::triggered, menu, entry.run);
    }
    return menu;
}

} // namespace lv::ui
