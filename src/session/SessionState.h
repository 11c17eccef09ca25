/*
 * Holds state with little logic of its own: commands read a field with get() and assign it with
 * set(), modify() or a session setter, and the field gives the notice. Many edits sit behind
 * shared pointers and are changed in place; the pointer then still equals itself, so those fields
 * use Notice::always where observers must hear of it. Notice::none suits caches, pending work and
 * callbacks, whose assignment by itself redraws nothing. An empty optional or null pointer stands
 * for no edit. The one piece with a control flow is WaitingTasks, through which coroutines sleep
 * until the session can serve them.
 */
#pragma once
// The editing state of one project tab, grouped by feature. Each field is a
// Tracked value whose notice rule is in its type; fields whose assignment has
// side effects are Guarded and assigned only through the session's setters.

#include "model/CanvasDocument.h"
#include "model/DocumentHistory.h"
#include "model/HueSaturationSettings.h"
#include "model/LayerAdjustment.h"
#include "model/LayerBlendMode.h"
#include "model/LayerEffects.h"
#include "model/LayerText.h"
#include "model/NavigationTool.h"
#include "model/PaletteColor.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "platform/system/Await.h"
#include "platform/system/Scheduler.h"
#include "session/CanvasViewport.h"
#include "session/ColorPicker.h"
#include "session/EditStates.h"
#include "session/LayoutGrid.h"
#include "session/ToolSettings.h"
#include "session/TransformEdit.h"
#include "session/Tracked.h"

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lv {

using UuidSet = std::unordered_set<Uuid>;

// Tasks waiting for the session, resumed in arrival order; `changed` tells
// observers when the list grows or is taken.
struct WaitingTasks {
    WaiterList list;
    Signal changed;

    // Wraps the list's own awaiter only to add the notice when a task joins.
    struct Awaiter {
        WaitingTasks& tasks;
        WaiterList::Awaiter inner;
        // Waiting suspends even if the session is free already, so a task tests its condition
        // before it waits and again after each wake-up.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            // The task joins the list before the notice, so observers find it there. The emit
            // stays last because an observer may resume the task, which can end this awaiter's
            // life.
            inner.await_suspend(handle);
            tasks.changed.emit();
        }
        bool await_resume() const noexcept { return inner.await_resume(); }
    };
    // `co_await tasks.wait()`: true when resumed to check again, false when
    // the session ended underneath the task.
    Awaiter wait() { return Awaiter{*this, list.wait()}; }

    // Takes the whole list and resumes it in arrival order.
    void resumeAll()
    {
        // With nobody waiting the list does not change, so no notice is given.
        if (list.isEmpty()) return;
        list.resumeAll(true);
        changed.emit();
    }
};

struct ProjectState {
    // Without a value no document is open, which commands test before they index into its layers.
    Tracked<std::optional<CanvasDocument>> document;
    // Limited both by the number of entries and by the bytes they retain.
    DocumentHistory history{DocumentHistory::editorEntryLimit, DocumentHistory::editorRetainedByteLimit};
    Tracked<std::optional<std::string>> projectURL; // where the package was last opened or saved
    Tracked<bool> skipsInitialClipboardCanvasSize{false};
    // A counter, because setting a flag that is already set would not count as a change, while
    // going from 3 to 4 does.
    Tracked<int64_t> canvasFocusRequest{0}; // bumping it asks the canvas to take the focus
    Tracked<std::vector<ImportRequest>, Notice::always> pendingImports;
    Tracked<UuidSet> collapsedGroupIDs;
};

struct BusyState {
    // Raised by beginProjectOperation and lowered by endProjectOperation, through the session's
    // setter. The field is silent; showsBusy is the separate value that observers can follow.
    Guarded<bool, Notice::none> isProjectBusy{false};
    Tracked<bool> showsBusy{false};
    Tracked<std::optional<ScheduledCall>, Notice::none> busyIndicatorTask;
    WaitingTasks projectWaiters;
    // Apart from projectWaiters, so either list can be resumed without waking the other.
    WaitingTasks fileRequestWaiters;
};

// The mode carries its layer's id, so a reader can tell whether the preview concerns the layer at
// hand.
struct BlendPreview {
    Uuid layerID;
    LayerBlendMode mode = LayerBlendMode::normal;
};

struct OpacityDigit {
    int digit = 0;
    double time = 0; // seconds
};

enum class PreviewZoomCommand : uint8_t { zoomIn, zoomOut, fit, actual };

struct ViewState {
    Tracked<CanvasViewport> viewport;
    Tracked<NavigationTool> tool{NavigationTool::move};
    Guarded<std::optional<Uuid>> activeLayerID;
    // Stored apart from activeLayerID, so code that replaces one has to keep the other in step;
    // selectLayers makes one of its layers active for this reason.
    Tracked<UuidSet> selectedLayerIDs;
    // Says whether edits go to the active layer's mask or to its pixels.
    Guarded<bool> isMaskSelected{false};
    Tracked<bool> viewsMaskAlone{false};
    Guarded<std::optional<Uuid>> renamingLayerID;
    Tracked<std::optional<Uuid>> opacityEditLayerID;
    Tracked<std::optional<BlendPreview>, Notice::always> blendPreview;
    Tracked<std::optional<OpacityDigit>, Notice::none> pendingOpacityDigit;
    Tracked<bool> showsSampleRing{true};
    // std::function values cannot be compared with each other, so this callback and the two below
    // cannot use a notice on change. Each starts empty, and calling an empty one throws, so it is
    // tested first.
    Tracked<std::function<void()>, Notice::none> refreshCanvasPreview;
    Tracked<std::function<void(PreviewZoomCommand)>, Notice::none> previewZoom;
    Tracked<std::function<void(const PaletteColor&)>, Notice::none> dialogColorChange;
};

// Snap lines to draw during a drag.
struct SnapLines {
    std::vector<double> xs; // vertical lines
    std::vector<double> ys; // horizontal lines
    friend bool operator==(const SnapLines&, const SnapLines&) = default;
};

struct TransformState {
    // Dropped by beginProjectOperation, so a crop frame does not survive into a project operation.
    Tracked<std::optional<gfx::Rect>> cropRect;
    Tracked<std::string> cropRatioChoice{"Free"};
    Tracked<std::optional<std::string>> cropError;
    // One type serves layers, groups, masks and floating pixels. Its group, mask, floating and
    // corners members decide which rules apply, so layerID alone does not tell what is being
    // transformed.
    Tracked<std::optional<TransformEdit>, Notice::always> transformEdit;
    Tracked<std::optional<TransformDuplicate>, Notice::none> transformDuplicate;
    Tracked<bool> locksTransformRatio{true};
    Guarded<bool> transformAutoSelect{false};   // persisted
    Guarded<bool> showsTransformControls{true}; // persisted
    // A field of its own beside GuideState::snapEnabled; assigning one does not by itself assign
    // the other.
    Guarded<bool> snappingEnabled{true};
    Tracked<SnapLines, Notice::none> snapGuides;
    Tracked<std::unordered_map<Uuid, std::shared_ptr<DistortPreviewCache>>, Notice::none> distortPreviewCache;
    Tracked<std::unordered_map<Uuid, std::shared_ptr<DistortEffectsCache>>, Notice::none> distortEffectsCache;
    // A single entry, since a mask distort concerns one layer. distortedMaskPreview replaces it
    // when an input differs and commitMaskTransform clears it.
    Tracked<std::shared_ptr<MaskDistortPreviewCache>, Notice::none> maskDistortPreviewCache;
    Tracked<std::unordered_map<Uuid, ShapeTransformPreview>, Notice::none> shapeTransformPreviewCache;
};

// Where the last stroke ended, for Shift-click straight lines.
struct LastBrushPoint {
    gfx::Point point;
    Uuid layerID;
    bool isMask = false;
};

// Brush-tip slots: 1 the clone stamp, 2 the blur tool, 0 every other tool.
using ParkedBrushTips = std::map<int, ParkedBrushTip>;

struct PaintState {
    Guarded<BrushSettings, Notice::always> brushSettings;
    Tracked<SpotHealingMode> spotHealingMode{SpotHealingMode::contentAware};
    Tracked<BlurToolMode> blurMode{BlurToolMode::liquify};
    Tracked<BrushToolMode> brushMode{BrushToolMode::paint};
    Tracked<std::optional<gfx::Point>> cloneSource;
    Tracked<CloneSettings> cloneSettings;
    Tracked<std::optional<gfx::Size>, Notice::none> cloneOffset;
    // Slots 1 and 2 start with a tip of their own. The session starts with the move tool, which
    // belongs to slot 0, so that slot has no parked entry yet and a lookup must allow for its
    // absence.
    Tracked<ParkedBrushTips, Notice::none> parkedBrushTips{ParkedBrushTips{{1, {40, 0, 1}}, {2, {40, 0, 1}}}};
    Guarded<bool> maskPaintWhite{false};
    Guarded<PaletteColor> backgroundColor{PaletteColor::white()};
    Tracked<std::optional<std::string>> brushError;
    // Can give a notice while brushStroke, which is silent, is being extended.
    Tracked<int64_t> brushRevision{0};
    Tracked<std::shared_ptr<BrushStroke>, Notice::none> brushStroke;
    Tracked<std::shared_ptr<WarpStroke>, Notice::none> warpStroke;
    Tracked<std::optional<LastBrushPoint>, Notice::none> lastBrushPoint;
    Tracked<std::optional<gfx::Point>, Notice::none> brushAnchor;
    Tracked<std::optional<gfx::Point>, Notice::none> brushPointer;
    Guarded<GradientSettings> gradientSettings;
    Tracked<std::shared_ptr<GradientEdit>, Notice::always> gradientEdit;
};

struct SelectionState {
    Tracked<std::optional<LassoDraft>, Notice::always> lassoDraft;
    Tracked<LassoKind> lassoKind{LassoKind::freehand};
    // Uses the lasso's enum but is stored separately, so changing the kind of one tool leaves the
    // other's alone.
    Tracked<LassoKind> marqueeKind{LassoKind::rectangle};
    Tracked<SelectionMode> selectionModeChoice{SelectionMode::replace};
    // Kept beside selectionModeChoice instead of overwriting it, so the chosen mode is still there
    // once this is emptied.
    Tracked<std::optional<SelectionMode>> heldSelectionMode;
    Tracked<std::optional<DocumentSelection>, Notice::none> selectionMoveOrigin;
    Tracked<std::shared_ptr<PixelMove>, Notice::always> pixelMove;
    Tracked<std::optional<PixelClipboard>, Notice::none> pixelClipboard;
    Tracked<std::optional<CopiedLayer>, Notice::none> copiedLayer;
    Tracked<bool> selectionAntialiased{true};
    Guarded<std::optional<SelectionAmountOperation>> selectionAmountOperation;
    // Feather, expand and contract each keep their own amount, so using one does not alter the
    // value offered for another.
    Tracked<int64_t> selectionFeatherAmount{2};
    Tracked<int64_t> selectionExpandAmount{1};
    Tracked<int64_t> selectionContractAmount{1};
    Tracked<WandSettings> wandSettings;
    Tracked<WandMode> wandMode{WandMode::wand};
    Tracked<ObjectSelectionSettings> objectSelectionSettings;
    Guarded<std::shared_ptr<ColorRangeEdit>, Notice::always> colorRange;
};

struct TextState {
    // The draft carries the id of its document, by which dropTextDraft refuses one that belongs
    // elsewhere. It is assigned through setTextDraft.
    Guarded<std::optional<TextDraft>, Notice::always> textDraft;
    // Receives colour changes together with the draft, so the last colour remains after the draft
    // is gone.
    Tracked<LayerTextStyle> textDefaults;
    Tracked<std::optional<LayerTextStyle>, Notice::none> fontPreviewOriginal;
    Tracked<ShapeKind> shapeKind{ShapeKind::rectangle};
    Tracked<double> shapeCornerRadius{0};
    Tracked<double> shapeLineWidth{4};
    Tracked<std::optional<ShapeDraft>> shapeDraft;
};

// A cancellable background task: the work checks the flag between steps.
struct TaskHandle {
    // Copies of a handle share this flag, so cancelling through any copy reaches the work that
    // holds another. Nothing here lowers it again, so a new task takes a new handle.
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    void cancel() const { *cancelled = true; }
};

struct AdjustmentState {
    Guarded<std::optional<Uuid>> adjustmentEditingID;
    Tracked<std::optional<LayerAdjustment>> adjustmentOriginal;
    Tracked<std::optional<LayerEffectSelection>> effectsEditing;
    Tracked<std::optional<LayerEffects>> effectsEditingOriginal;
    Tracked<std::optional<LayerEffectSelection>> effectSelection;
    // Filled from the start, so readers get a cache object before the first preview is made.
    Tracked<std::shared_ptr<EffectsPreviewCache>, Notice::none> effectsPreviews{std::make_shared<EffectsPreviewCache>()};
    Guarded<std::shared_ptr<LevelsEdit>, Notice::always> levels;
    Tracked<std::shared_ptr<HueSaturationEdit>, Notice::always> hueSaturation;
    Tracked<std::optional<TaskHandle>, Notice::none> hueSaturationTask;
    Tracked<std::shared_ptr<HueSaturationJob>, Notice::none> hueSaturationPending;
    Tracked<std::optional<HueSampleMode>> hueSampleMode;
    Tracked<bool> hueTargeting{false};
    Tracked<std::optional<HueTargetDrag>, Notice::none> hueTargetDrag;
    Tracked<std::shared_ptr<FilterEdit>, Notice::always> filterEdit;
    // Written together with the open filterEdit by storeFilterSettings, and still holds the last
    // settings when that edit has ended.
    Tracked<FilterSettings> filterSettings;
    Tracked<std::shared_ptr<ColorPickerState>, Notice::always> colorPicker;
};

// Every field but guideDrag is read from the user defaults when the session
// is created and written back on every assignment.
struct GuideState {
    Guarded<bool> showsPixelGrid{true};
    Guarded<bool> showsGrid{false};
    Guarded<LayoutGrid> layoutGrid;
    Guarded<GridAppearance> gridAppearance;
    Guarded<bool> showsGuides{true};
    Guarded<bool> showsRulers{false};
    Guarded<bool> snapEnabled{true};
    Guarded<bool> snapToGuides{true};
    Guarded<bool> snapToGrid{false};
    Guarded<bool> snapToLayers{true};
    Guarded<bool> snapToDocumentBounds{true};
    Guarded<bool> locksGuides{false};
    // Tracked, not Guarded: with nothing to write back, it needs no setter.
    Tracked<std::optional<GuideDrag>> guideDrag;
};

struct SheetState {
    Guarded<bool> showsNewDocument{false};
    Guarded<bool> showsImporter{false};
    Guarded<bool> isImporting{false};
    Guarded<std::optional<std::string>> importError;
    Guarded<bool> showsConversionSheet{false};
    // Separate from showsConversionSheet, so the flag and the request can change at different
    // moments and a reader has to allow for an empty request.
    Tracked<std::optional<PSDConversionRequest>> conversionRequest;
    Tracked<std::function<void(bool, const std::vector<PSDConversion>&)>, Notice::none> confirmConversions;
    Tracked<std::function<void(bool)>, Notice::none> conversionContinuation;
    Tracked<bool, Notice::none> conversionCancelled{false};
    Tracked<std::optional<RawDevelopRequest>, Notice::always> rawDevelop;
    Guarded<bool> showsRawDevelop{false};
    Tracked<std::function<void(std::optional<RawDevelopSettings>)>, Notice::none> rawContinuation;
    Tracked<std::function<void(std::optional<RawDevelopSettings>, const std::string&)>, Notice::none> confirmRawDevelop;
};

} // namespace lv
