#pragma once
// The filters feature's state: the open filter, the settings remembered
// between filters, and what the feature asks of the engines around it.

#include "filters/FilterEdit.h"
#include "platform/gfx/Geometry.h"
#include "session/CommandOutcome.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Signal.h"
#include "session/Tracked.h"

#include <functional>
#include <memory>
#include <optional>

namespace lv {

// Replaceable. The filter commands are installed when the state is made;
// the Camera Raw pickers do nothing until the Camera Raw engine installs them.
struct FilterServices {
    // Applies new settings to the open filter and schedules its preview.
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
    std::function<CommandOutcome(EditorSession&, FilterKind)> beginFilter;
    // Closes a colour picker open on a filter's colour (Gradient Map, Vignette,
    // Dither), keeping the picked colour or putting the earlier one back.
    // Installed by the colour feature; nothing while no picker can be open.
    std::function<void(EditorSession&, bool commit)> closeFilterColorPicker;
    // The engines of the kinds whose work lives elsewhere (Camera Raw,
    // subject detection, graphics-processor noise and grain).
    std::shared_ptr<const FilterEngines> engines = std::make_shared<FilterEngines>();
};

struct FilterState {
    explicit FilterState(EditorSession& session);
    ~FilterState();

    OpenEdit<std::shared_ptr<FilterEdit>, Notice::always> filterEdit;
    // The settings a new filter starts from; Apply stores the applied ones.
    Tracked<FilterSettings> filterSettings;
    FilterServices services;

    // A filter chosen while a gradient was being drawn starts once the
    // gradient is recorded.
    Signal::ScopedConnection afterGradient;
    // Background results check it before touching the session.
    std::shared_ptr<const bool> lifetime = std::make_shared<const bool>(true);
};

inline FilterState& filterState(EditorSession& session) { return session.state<FilterState>(); }
inline const FilterState& filterState(const EditorSession& session) { return session.state<FilterState>(); }

} // namespace lv
