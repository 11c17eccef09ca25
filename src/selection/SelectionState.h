#pragma once
// The selection feature's state: the tool modes and options, the outline
// being drawn, and the open selection edits (the amount sheet, Color Range,
// a pixel move).

#include "selection/SelectionEdits.h"
#include "selection/SelectionSettings.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Tracked.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace lv {

struct SelectionState {
    explicit SelectionState(EditorSession& session);

    Tracked<std::optional<LassoDraft>, Notice::always> lassoDraft;
    Tracked<LassoKind> lassoKind{LassoKind::freehand};
    Tracked<LassoKind> marqueeKind{LassoKind::rectangle};
    OpenEdit<std::optional<SelectionAmountOperation>> selectionAmountOperation;
    Tracked<int64_t> selectionFeatherAmount{2};
    Tracked<int64_t> selectionExpandAmount{1};
    Tracked<int64_t> selectionContractAmount{1};
    Tracked<WandSettings> wandSettings;
    Tracked<WandMode> wandMode{WandMode::wand};
    OpenEdit<std::shared_ptr<ColorRangeEdit>, Notice::always> colorRange;
    OpenEdit<std::shared_ptr<PixelMove>, Notice::always> pixelMove;
};

inline SelectionState& selectionState(EditorSession& session) { return session.state<SelectionState>(); }
inline const SelectionState& selectionState(const EditorSession& session) { return session.state<SelectionState>(); }

} // namespace lv
