#pragma once
// The layer commands as menus show them: the titles that change with the
// state of the session ("Hide Layer" or "Show Layer", ...), when they are
// enabled, and the context menu of a row of the layer list. The Layer menu of
// the window and the context menu read the same rules.

#include "model/AdjustmentSettings.h"
#include "model/LayerAdjustment.h"
#include "platform/base/Uuid.h"

#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace lv {
class EditorSession;
}

namespace lv::ui {

// The selected layers and the active one, outermost first in document order
// (what is nested in them is copied with them).
std::vector<Uuid> selectedLayerRoots(const EditorSession& session);
// "Duplicate Layer" of the selected layers and the active one.
void duplicateSelectedLayers(EditorSession& session);

// "Release Clipping Mask" for a clipped active layer, else "Create Clipping Mask".
QString clippingTitle(const EditorSession& session);
// The active layer may be clipped to the layer below, or released.
bool canToggleActiveClipping(const EditorSession& session);
// "Show Layer" for a hidden active layer, else "Hide Layer".
QString visibilityTitle(const EditorSession& session);
// The merge plan's title, "Merge Down" without a plan.
QString mergeTitle(const EditorSession& session);
// The Layer menu's delete item: "Delete " and the selected effect's title,
// "Delete Layer Mask", "Delete Layer" or "Delete Layers".
QString layerMenuDeleteTitle(const EditorSession& session);
// The bottom toolbar's delete button: "Delete selected effect", "Delete layer
// mask", "Delete selected layers" or "Delete selected layer".
QString deleteButtonTitle(const EditorSession& session);
// "Hue/Saturation…" and the other kinds with "…"; "Invert" alone.
QString adjustmentItemTitle(AdjustmentKind kind);

// One item of a menu built for the moment it opens.
struct LayerMenuEntry {
    QString title = {};
    bool enabled = false;
    std::function<void()> run = {};
    std::vector<LayerMenuEntry> submenu = {};
    bool separator = false;
};

// The context menu of the row of `rowLayer`. While no layer is selected the
// row's layer becomes the active one first; every item then acts on the
// active layer and the selection.
std::vector<LayerMenuEntry> layerContextMenu(EditorSession& session, const Uuid& rowLayer);
QMenu* makeMenu(const std::vector<LayerMenuEntry>& entries, QWidget* parent);

} // namespace lv::ui
