#pragma once
// Every view and tool switch kept in the user's settings, as a new session
// starts with it. Each is declared once by its feature (transformSettings,
// guideSettings): key, type, default and normalisation; this is their sum.

#include "guides/GuideState.h"
#include "guides/LayoutGrid.h"
#include "session/SettingsStore.h"
#include "transform/TransformState.h"

namespace lv {

struct ToolDefaults {
    bool transformAutoSelect = transformSettings::autoSelect.defaultValue;
    bool showsTransformControls = transformSettings::showsControls.defaultValue;
    bool showsPixelGrid = guideSettings::showsPixelGrid.defaultValue;
    bool showsGrid = guideSettings::showsGrid.defaultValue;
    LayoutGrid layoutGrid = LayoutGrid::normalized(guideSettings::layoutGrid.spacing.defaultValue,
                                                   guideSettings::layoutGrid.subdivisions.defaultValue);
    GridAppearance gridAppearance{guideSettings::gridAppearance.preset.defaultValue,
                                  guideSettings::gridAppearance.customColor.defaultValue,
                                  guideSettings::gridAppearance.style.defaultValue,
                                  guideSettings::gridAppearance.opacity.defaultValue};
    bool showsGuides = guideSettings::showsGuides.defaultValue;
    bool showsRulers = guideSettings::showsRulers.defaultValue;
    bool snapEnabled = guideSettings::snapEnabled.defaultValue;
    bool snapToGuides = guideSettings::snapToGuides.defaultValue;
    bool snapToGrid = guideSettings::snapToGrid.defaultValue;
    bool snapToLayers = guideSettings::snapToLayers.defaultValue;
    bool snapToDocumentBounds = guideSettings::snapToDocumentBounds.defaultValue;
    bool locksGuides = guideSettings::locksGuides.defaultValue;

    friend bool operator==(const ToolDefaults&, const ToolDefaults&) = default;
};

// Reads every key and normalises what it read.
ToolDefaults readToolDefaults(const SettingsStore& store);

} // namespace lv
