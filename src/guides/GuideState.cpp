/*
 * Loads the guide and grid settings into the session's GuideState and stores them again on
 * assignment. The constructor reads through the declarations in guideSettings, and each setter
 * goes through setPersisted, which assigns the guarded field and then writes the same declaration,
 * so a key and its default are stated in one place. Codecs turn presets, styles and colours into
 * text for those declarations. The two composite settings spread one value over several keys.
 */
#include "guides/GuideState.h"

namespace lv {

// Defined here because the header only declares it: code that sees just the header cannot make a
// GuideKey, and so has to change the fields through the setters that also save them.
struct GuideKey {};

// Text that is no known title gives the same empty result as a missing key.
std::optional<GridAppearance::Preset> SettingCodec<GridAppearance::Preset>::read(const SettingsStore& store,
                                                                                std::string_view key)
{
    const auto text = store.readString(key);
    return text ? parseGridPreset(*text) : std::nullopt;
}

void SettingCodec<GridAppearance::Preset>::write(SettingsStore& store, std::string_view key,
                                                 GridAppearance::Preset value)
{
    // The title is the stored form, so changing one in presetInfo makes values saved under the old
    // title unreadable.
    store.writeString(key, rawValue(value));
}

std::optional<GridAppearance::Style> SettingCodec<GridAppearance::Style>::read(const SettingsStore& store,
                                                                              std::string_view key)
{
    const auto text = store.readString(key);
    return text ? parseGridStyle(*text) : std::nullopt;
}

void SettingCodec<GridAppearance::Style>::write(SettingsStore& store, std::string_view key,
                                                GridAppearance::Style value)
{
    store.writeString(key, rawValue(value));
}

// A colour passes through six hexadecimal digits, so after a reload its channels can differ
// slightly from the doubles that were set.
std::optional<PaletteColor> SettingCodec<PaletteColor>::read(const SettingsStore& store, std::string_view key)
{
    const auto text = store.readString(key);
    return text ? PaletteColor::fromHex(*text) : std::nullopt;
}

void SettingCodec<PaletteColor>::write(SettingsStore& store, std::string_view key, const PaletteColor& value)
{
    store.writeString(key, value.hexString());
}

namespace guideSettings {

// Both keys are read before limiting because the subdivision limit depends on the spacing: stored
// values of 4 and 8 come back as 4 and 4.
LayoutGrid LayoutGridSetting::read(const SettingsStore& store) const
{
    return LayoutGrid::normalized(spacing.read(store), subdivisions.read(store));
}

// Stores both numbers as given; the limits are applied on reading.
void LayoutGridSetting::write(SettingsStore& store, const LayoutGrid& grid) const
{
    spacing.write(store, grid.spacing);
    subdivisions.write(store, grid.subdivisions);
}

GridAppearance GridAppearanceSetting::read(const SettingsStore& store) const
{
    // The values fill the aggregate by position and must follow the order in which GridAppearance
    // declares its members.
    return {preset.read(store), customColor.read(store), style.read(store), opacity.read(store)};
}

void GridAppearanceSetting::write(SettingsStore& store, const GridAppearance& appearance) const
{
    preset.write(store, appearance.preset);
    // Saved even while a named preset is chosen, so the user's own colour is still there when the
    // preset goes back to custom.
    customColor.write(store, appearance.customColor);
    style.write(store, appearance.style);
    opacity.write(store, appearance.opacity);
}

} // namespace guideSettings

namespace {

// Assigns a persisted field and writes its keys.
template <class Field, class Declaration, class T>
void setPersisted(EditorSession& session, Field GuideState::*field, const Declaration& setting, T value)
{
    (guideState(session).*field).set(GuideKey{}, value);
    // Field and declaration arrive as separate arguments and nothing checks that they belong
    // together. Most are plain bools, so a mixed-up pair would compile and save one switch under
    // another's key.
    setting.write(session.settings(), value);
}

} // namespace

// Reads every persisted field from the session's settings, so those must be usable before the
// state is first made. guideDrag has no key and is left to its default.
GuideState::GuideState(EditorSession& session)
    : showsPixelGrid(guideSettings::showsPixelGrid.read(session.settings())),
      showsGrid(guideSettings::showsGrid.read(session.settings())),
      layoutGrid(guideSettings::layoutGrid.read(session.settings())),
      gridAppearance(guideSettings::gridAppearance.read(session.settings())),
      showsGuides(guideSettings::showsGuides.read(session.settings())),
      showsRulers(guideSettings::showsRulers.read(session.settings())),
      snapEnabled(guideSettings::snapEnabled.read(session.settings())),
      snapToGuides(guideSettings::snapToGuides.read(session.settings())),
      snapToGrid(guideSettings::snapToGrid.read(session.settings())),
      snapToLayers(guideSettings::snapToLayers.read(session.settings())),
      snapToDocumentBounds(guideSettings::snapToDocumentBounds.read(session.settings())),
      locksGuides(guideSettings::locksGuides.read(session.settings()))
{
}

void setShowsPixelGrid(EditorSession& session, bool value)
{
    setPersisted(session, &GuideState::showsPixelGrid, guideSettings::showsPixelGrid, value);
}

void setShowsGrid(EditorSession& session, bool value)
{
    setPersisted(session, &GuideState::showsGrid, guideSettings::showsGrid, value);
}

void setLayoutGrid(EditorSession& session, LayoutGrid value)
{
    setPersisted(session, &GuideState::layoutGrid, guideSettings::layoutGrid, value);
}

void setGridAppearance(EditorSession& session, GridAppearance value)
{
    setPersisted(session, &GuideState::gridAppearance, guideSettings::gridAppearance, value);
}

void setShowsGuides(EditorSession& session, bool value)
{
    setPersisted(session, &GuideState::showsGuides, guideSettings::showsGuides, value);
}

void setShowsRulers(EditorSession& session, bool value)
{
    setPersisted(session, &GuideState::showsRulers, guideSettings::showsRulers, value);
}

// The master switch for snapping. It leaves the separate snap switches as they are, so turning it
// back on brings back the same combination.
void setSnapEnabled(EditorSession& session, bool value)
{
    setPersisted(session, &GuideState::snapEnabled, guideSettings::snapEnabled, value);
}

// Has an effect only while snapping is on and the guides are shown; the stored choice survives
// hiding them.
void setSnapToGuides(EditorSession& session, bool value)
{
    setPersisted(session, &GuideState::snapToGuides, guideSettings::snapToGuides, value);
}

// Likewise tied to the grid being shown, as both functions in Snapping.cpp test showsGrid too.
void setSnapToGrid(EditorSession& session, bool value)
{
    setPersisted(session, &GuideState::snapToGrid, guideSettings::snapToGrid, value);
}

void setSnapToLayers(EditorSession& session, bool value)
{
    setPersisted(session, &GuideState::snapToLayers, guideSettings::snapToLayers, value);
}

void setSnapToDocumentBounds(EditorSession& session, bool value)
{
    setPersisted(session, &GuideState::snapToDocumentBounds, guideSettings::snapToDocumentBounds, value);
}

void setLocksGuides(EditorSession& session, bool value)
{
    setPersisted(session, &GuideState::locksGuides, guideSettings::locksGuides, value);
}

} // namespace lv
