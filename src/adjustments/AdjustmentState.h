#pragma once
// The adjustments feature's state: the adjustment layer being edited and the
// open Levels and Hue/Saturation dialogs.

#include "model/HueSaturationSettings.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Tracked.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lv {

// The point a Levels eyedropper sets.
enum class LevelsSampleMode : uint8_t { black, gray, white };

// The open Levels and Hue/Saturation dialogs.
struct LevelsEdit {
    Uuid layerID;
    std::optional<LevelsSampleMode> sampleMode; // the armed eyedropper
    bool preview = true;
};
struct HueSaturationEdit {
    Uuid layerID;
};

// Replaceable; a new state starts with the least behaviour, and the
// adjustment dialogs install their own when a tab is set up.
struct AdjustmentServices {
    // The armed Levels eyedropper sets its point from the layer pixel there.
    std::function<void(EditorSession&, gfx::Point)> sampleLevelsAt;
    // The Hue/Saturation eyedropper: the sampled colour replaces, extends or
    // reduces the selected hue band.
    std::function<void(EditorSession&, gfx::Point)> sampleHueBand;
    // A targeted drag on a colour of the picture: true when it began.
    std::function<bool(EditorSession&, gfx::Point)> beginHueTargetDrag;
    // Horizontal drag distance in view points; hue with the flag, else saturation.
    std::function<void(EditorSession&, bool hue, double distance)> updateHueTargetDrag;
    std::function<void(EditorSession&)> cancelLevels;
    // Starts the task that applies the open Levels edit ("Levels").
    std::function<void(EditorSession&)> commitLevels;
    // The Levels preview switch.
    std::function<void(EditorSession&, bool preview)> setLevelsPreview;
};

struct AdjustmentState {
    explicit AdjustmentState(EditorSession& session);

    OpenEdit<std::optional<Uuid>> adjustmentEditingID;
    OpenEdit<std::shared_ptr<LevelsEdit>, Notice::always> levels;
    OpenEdit<std::shared_ptr<HueSaturationEdit>, Notice::always> hueSaturation;
    Tracked<bool> hueTargeting{false}; // a targeted drag on the picture is armed
    Tracked<std::optional<HueSampleMode>> hueSampleMode; // the armed Hue/Saturation eyedropper
    Tracked<bool> hueTargetDragging{false};             // a targeted drag is under way
    AdjustmentServices services;
};

inline AdjustmentState& adjustmentState(EditorSession& session) { return session.state<AdjustmentState>(); }
inline const AdjustmentState& adjustmentState(const EditorSession& session)
{
    return session.state<AdjustmentState>();
}

} // namespace lv
