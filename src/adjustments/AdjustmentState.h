#pragma once
// The adjustments feature's state: the adjustment layer being edited and the
// open Levels and Hue/Saturation dialogs.

#include "platform/base/Uuid.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Tracked.h"

#include <memory>
#include <optional>

namespace lv {

// The open Levels and Hue/Saturation dialogs.
struct LevelsEdit {
    Uuid layerID;
};
struct HueSaturationEdit {
    Uuid layerID;
};

struct AdjustmentState {
    explicit AdjustmentState(EditorSession& session);

    OpenEdit<std::optional<Uuid>> adjustmentEditingID;
    OpenEdit<std::shared_ptr<LevelsEdit>, Notice::always> levels;
    OpenEdit<std::shared_ptr<HueSaturationEdit>, Notice::always> hueSaturation;
};

inline AdjustmentState& adjustmentState(EditorSession& session) { return session.state<AdjustmentState>(); }
inline const AdjustmentState& adjustmentState(const EditorSession& session)
{
    return session.state<AdjustmentState>();
}

} // namespace lv
