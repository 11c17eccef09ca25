#pragma once
// The filters feature's state: the open filter and the panel's parameters;
// and what the feature asks of the filter engine built on top of it.

#include "filters/FilterEdit.h"
#include "platform/gfx/Geometry.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Tracked.h"

#include <functional>
#include <optional>
#include <memory>

namespace lv {

// Replaceable; a new state starts with the least behaviour, and the filter
// engine installs its own when a tab is set up.
struct FilterServices {
    // Applies new settings to the open filter and schedules its preview. The
    // least form stores them.
    std::function<void(EditorSession&, const FilterSettings&, bool preview)> updateFilterSettings;
    // The Camera Raw Filter's pickers at a document point: neutral white
    // balance, a point colour, the defringe hue.
    std::function<void(EditorSession&, gfx::Point)> sampleCameraRawWhiteBalance;
    std::function<void(EditorSession&, gfx::Point)> sampleCameraRawPointColor;
    std::function<void(EditorSession&, gfx::Point)> sampleCameraRawDefringe;
    // An upright guide drawn from the press to the pointer.
    std::function<void(EditorSession&, gfx::Point)> beginCameraRawGuide;
    std::function<void(EditorSession&, gfx::Point)> updateCameraRawGuide;
    std::function<void(EditorSession&)> finishCameraRawGuide;
    // A targeted tone-curve or colour-mixer drag.
    std::function<void(EditorSession&, gfx::Point)> beginCameraRawDrag;
    std::function<void(EditorSession&, gfx::Point)> updateCameraRawDrag;
    // The colour values under the pointer while the Camera Raw Filter is open;
    // none clears them.
    std::function<void(EditorSession&, std::optional<gfx::Point>)> cameraRawReadout;
    // Content-Aware Fill may start, and starting a filter of a kind.
    std::function<bool(const EditorSession&)> canContentAwareFill;
    std::function<void(EditorSession&, FilterKind)> beginFilter;
};

struct FilterState {
    explicit FilterState(EditorSession& session);

    OpenEdit<std::shared_ptr<FilterEdit>, Notice::always> filterEdit;
    Tracked<FilterSettings> filterSettings;
    FilterServices services;
};

inline FilterState& filterState(EditorSession& session) { return session.state<FilterState>(); }
inline const FilterState& filterState(const EditorSession& session) { return session.state<FilterState>(); }

} // namespace lv
