#include "tools/ToolDefaults.h"

namespace lv {

ToolDefaults readToolDefaults(const SettingsStore& store)
{
    ToolDefaults d;
    d.transformAutoSelect = transformSettings::autoSelect.read(store);
    d.showsTransformControls = transformSettings::showsControls.read(store);
    d.showsPixelGrid = guideSettings::showsPixelGrid.read(store);
    d.showsGrid = guideSettings::showsGrid.read(store);
    d.layoutGrid = guideSettings::layoutGrid.read(store);
    d.gridAppearance = guideSettings::gridAppearance.read(store);
    d.showsGuides = guideSettings::showsGuides.read(store);
    d.showsRulers = guideSettings::showsRulers.read(store);
    d.snapEnabled = guideSettings::snapEnabled.read(store);
    d.snapToGuides = guideSettings::snapToGuides.read(store);
    d.snapToGrid = guideSettings::snapToGrid.read(store);
    d.snapToLayers = guideSettings::snapToLayers.read(store);
    d.snapToDocumentBounds = guideSettings::snapToDocumentBounds.read(store);
    d.locksGuides = guideSettings::locksGuides.read(store);
    return d;
}

} // namespace lv
