#pragma once
// The guides feature's state: the display and snapping switches, the layout
// grid and its appearance (all kept in the user's settings, declared once
// below), and the guide being dragged.

#include "guides/LayoutGrid.h"
#include "model/PaletteColor.h"
#include "session/EditorSession.h"
#include "session/Setting.h"
#include "session/Tracked.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace lv {

struct GuideKey; // the passkey of the setters below

// The grid's appearance is kept as text: the preset and style by their
// titles, the custom colour as six hexadecimal digits.
template <>
struct SettingCodec<GridAppearance::Preset> {
    static std::optional<GridAppearance::Preset> read(const SettingsStore& store, std::string_view key);
    static void write(SettingsStore& store, std::string_view key, GridAppearance::Preset value);
};
template <>
struct SettingCodec<GridAppearance::Style> {
    static std::optional<GridAppearance::Style> read(const SettingsStore& store, std::string_view key);
    static void write(SettingsStore& store, std::string_view key, GridAppearance::Style value);
};
template <>
struct SettingCodec<PaletteColor> {
    static std::optional<PaletteColor> read(const SettingsStore& store, std::string_view key);
    static void write(SettingsStore& store, std::string_view key, const PaletteColor& value);
};

namespace guideSettings {

// The layout grid: two keys, normalised together when read.
struct LayoutGridSetting {
    Setting<int64_t> spacing;
    Setting<int64_t> subdivisions;
    LayoutGrid read(const SettingsStore& store) const;
    void write(SettingsStore& store, const LayoutGrid& grid) const;
};

// The grid's appearance: four keys, kept as read.
struct GridAppearanceSetting {
    Setting<GridAppearance::Preset> preset;
    Setting<PaletteColor> customColor;
    Setting<GridAppearance::Style> style;
    Setting<int64_t> opacity;
    GridAppearance read(const SettingsStore& store) const;
    void write(SettingsStore& store, const GridAppearance& appearance) const;
};

inline constexpr Setting<bool> showsPixelGrid{"tool.pixelGrid", true};
inline constexpr Setting<bool> showsGrid{"tool.grid", false};
inline constexpr LayoutGridSetting layoutGrid{{"tool.gridSpacing", LayoutGrid{}.spacing},
                                              {"tool.gridSubdivisions", LayoutGrid{}.subdivisions}};
inline constexpr GridAppearanceSetting gridAppearance{{"tool.gridColor", GridAppearance{}.preset},
                                                      {"tool.gridCustomColor", GridAppearance{}.customColor},
                                                      {"tool.gridStyle", GridAppearance{}.style},
                                                      {"tool.gridOpacity", GridAppearance{}.opacity}};
inline constexpr Setting<bool> showsGuides{"tool.guides", true};
inline constexpr Setting<bool> showsRulers{"tool.rulers", false};
inline constexpr Setting<bool> snapEnabled{"tool.snap", true};
inline constexpr Setting<bool> snapToGuides{"tool.snapGuides", true};
inline constexpr Setting<bool> snapToGrid{"tool.snapGrid", false};
inline constexpr Setting<bool> snapToLayers{"tool.snapLayers", true};
inline constexpr Setting<bool> snapToDocumentBounds{"tool.snapBounds", true};
inline constexpr Setting<bool> locksGuides{"tool.lockGuides", false};

} // namespace guideSettings

// Every field but guideDrag starts from the user's settings when the state
// is made and is written back by its setter on every assignment.
struct GuideState {
    explicit GuideState(EditorSession& session);

    Guarded<GuideKey, bool> showsPixelGrid;
    Guarded<GuideKey, bool> showsGrid;
    Guarded<GuideKey, LayoutGrid> layoutGrid;
    Guarded<GuideKey, GridAppearance> gridAppearance;
    Guarded<GuideKey, bool> showsGuides;
    Guarded<GuideKey, bool> showsRulers;
    Guarded<GuideKey, bool> snapEnabled;
    Guarded<GuideKey, bool> snapToGuides;
    Guarded<GuideKey, bool> snapToGrid;
    Guarded<GuideKey, bool> snapToLayers;
    Guarded<GuideKey, bool> snapToDocumentBounds;
    Guarded<GuideKey, bool> locksGuides;
    Tracked<std::optional<GuideDrag>> guideDrag;
};

inline GuideState& guideState(EditorSession& session) { return session.state<GuideState>(); }
inline const GuideState& guideState(const EditorSession& session) { return session.state<GuideState>(); }

// ---- Setters: each writes its keys to the user's settings ----
void setShowsPixelGrid(EditorSession& session, bool value);
void setShowsGrid(EditorSession& session, bool value);
void setLayoutGrid(EditorSession& session, LayoutGrid grid);
void setGridAppearance(EditorSession& session, GridAppearance appearance);
void setShowsGuides(EditorSession& session, bool value);
void setShowsRulers(EditorSession& session, bool value);
void setSnapEnabled(EditorSession& session, bool value);
void setSnapToGuides(EditorSession& session, bool value);
void setSnapToGrid(EditorSession& session, bool value);
void setSnapToLayers(EditorSession& session, bool value);
void setSnapToDocumentBounds(EditorSession& session, bool value);
void setLocksGuides(EditorSession& session, bool value);

} // namespace lv
