#pragma once
// The selection feature's state: the tool modes and options, the outline
// being drawn, and the open selection edits (the amount sheet, Color Range,
// a pixel move).

#include "selection/SelectionEdits.h"
#include "selection/SelectionSettings.h"
#include "session/CommandOutcome.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Tracked.h"
#include "transform/TransformEdit.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace lv {

// Replaceable; a new state starts with the least behaviour each needs, and
// the selection engine installs its own when a tab is set up.
struct SelectionServices {
    // Combines a finished outline with the selection by the mode, recorded
    // under the action's name. The least form handles "New" only.
    std::function<void(EditorSession&, const gfx::Path&, SelectionMode, std::string_view actionName)> combineSelection;
    // The magic wand and object selection at a document point; `done` runs on
    // the main thread when the selection has arrived (or failed).
    std::function<void(EditorSession&, SelectionMode, gfx::Point, std::function<void()> done)> selectWithMagicWand;
    std::function<void(EditorSession&, SelectionMode, gfx::Point, std::function<void()> done)> selectObject;
    // Lifts the selected pixels of the paintable target into a pixel move;
    // nothing to do (the caller beeps) when it cannot.
    std::function<CommandOutcome(EditorSession&, bool duplicate)> beginPixelMove;
    std::function<void(EditorSession&, gfx::Point offset)> dragPixelMove;
    std::function<void(EditorSession&, std::function<void()> done)> commitPixelMove;
    std::function<void(EditorSession&)> cancelPixelMove;
    // The outline of an open pixel move or floating transform, where the
    // selection is drawn now; none to draw the document's selection.
    std::function<std::shared_ptr<const gfx::Path>(const EditorSession&)> movedSelectionPath;
    // A Color Range sample at a document point.
    std::function<void(EditorSession&, bool add, bool subtract, gfx::Point)> sampleColorRange;
    // Clears the selected pixels of the target, as a task ("Delete").
    std::function<void(EditorSession&)> clearSelectedPixels;
    // Removes the layer effect selected in the layers panel.
    std::function<void(EditorSession&)> removeSelectedEffect;
    // Erases the selected pixels of the target (fills a selected mask with
    // its background), for Cut and for the pixels Transform Selection lifts:
    // refused with the reason when the erase failed.
    std::function<QCoro::Task<CommandOutcome>(EditorSession&)> eraseSelectedPixels;
};

// The outline of floating pixels where the open transform puts them, made
// once per draft.
struct FloatingOutline {
    LayerTransform draft;
    gfx::Path source; // the selection it was made from
    std::shared_ptr<const gfx::Path> path;
};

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
    Tracked<bool> selectionAntialiased{true}; // the edge given to new selections
    Tracked<SelectionMode> selectionModeChoice{SelectionMode::replace}; // the options bar's mode
    Tracked<std::optional<SelectionMode>> heldSelectionMode;           // forced by the keys held now
    // The selection as it was when a move of its outline began.
    Tracked<std::optional<DocumentSelection>, Notice::none> selectionMoveOrigin;
    SelectionServices services;
    std::shared_ptr<FloatingOutline> floatingOutline = std::make_shared<FloatingOutline>();
    std::shared_ptr<const bool> lifetime = std::make_shared<const bool>(true);
};

// Background selection work (wand, Color Range, loading outlines) still
// running in any session; a test or a closing tab runs the main thread until
// it is 0.
int selectionJobsInFlight();
// Held by each such job from start to end.
class SelectionJobCount {
public:
    SelectionJobCount();
    ~SelectionJobCount();
    SelectionJobCount(const SelectionJobCount&) = delete;
    SelectionJobCount& operator=(const SelectionJobCount&) = delete;
};

inline SelectionState& selectionState(EditorSession& session) { return session.state<SelectionState>(); }
inline const SelectionState& selectionState(const EditorSession& session) { return session.state<SelectionState>(); }

} // namespace lv
