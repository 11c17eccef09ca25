#pragma once
// The editing state of one project tab and the road every edit takes: gates,
// targeting, the one recording helper and the setters whose assignments have
// side effects. Feature commands are free functions in their own headers
// (LayerCommands.h, TransformSession.h, GuideCommands.h, ...). Main thread only.

#include "session/SessionServices.h"
#include "session/SessionState.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lv {

class Scheduler;
class ToolDefaultsStore;

class EditorSession {
public:
    struct Options {
        Scheduler* scheduler = nullptr;                    // the system scheduler when absent
        std::shared_ptr<ToolDefaultsStore> toolDefaults;   // the user's settings when absent
    };

    EditorSession();
    explicit EditorSession(Options options);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    ProjectState project;
    BusyState busy;
    ViewState view;
    TransformState transform;
    PaintState paint;
    SelectionState selection;
    TextState text;
    AdjustmentState adjust;
    GuideState guides;
    SheetState sheets;
    SessionServices services;

    const std::optional<CanvasDocument>& document() const { return project.document.get(); }
    DocumentHistory& history() { return project.history; }
    const std::optional<Uuid>& activeLayerID() const { return view.activeLayerID.get(); }

    // ---- Gates and targeting (read only) ----
    bool isIdle() const;          // may a project-wide operation start
    bool canEditDocument() const; // may a document edit start
    // Idle, and no gradient, pixel move, Hue/Saturation or filter edit open:
    // what project operations and waiting file requests need (isIdle alone
    // would let them replace the document under such an edit).
    bool isSettledForProjectOperation() const;
    // The layer named by activeLayerID; a stale id gives none, never another layer.
    const ImageLayer* activeLayer() const;
    std::optional<size_t> activeLayerIndex() const;
    bool isMultiLayerSelection() const;
    std::vector<ImageLayer> selectedPixelLayers() const;
    bool isLayerEffectivelyVisible(const Uuid& layerID) const;
    bool canTransformLayers() const;
    std::optional<LayerTransform> selectedLayersBounds() const;
    // The active layer while its mask is selected and shown alone.
    const ImageLayer* maskAloneLayer() const;

    // ---- Recording ----
    // Opens and closes a history change over the current document and active
    // layer. Pairs nest; only the outermost records, and only a changed document.
    void beginChange(std::string name);
    void endChange();
    // One command, one undo step: closes an open opacity drag first, so that
    // it never encloses another edit.
    template <class Fn>
    void recordChange(std::string name, Fn&& edit)
    {
        commitOpacityEdit();
        beginChange(std::move(name));
        std::forward<Fn>(edit)();
        endChange();
    }
    // Stores a changed copy of the open document (notices only on a real change).
    template <class Fn>
    void updateDocument(Fn&& change)
    {
        if (!document()) return;
        CanvasDocument copy = *document();
        std::forward<Fn>(change)(copy);
        project.document.set(std::move(copy));
    }

    // ---- Pending edits ----
    // Closes an open interactive opacity change, recording it when it changed something.
    void commitOpacityEdit();
    // While a gradient is dragged: rebuilds its fill and bumps brushRevision.
    void refreshGradientEdit();
    // Drops the gradient being dragged without recording anything.
    void cancelGradientEdit();
    // Starts the task that commits the pending gradient, when there is one.
    void startGradientCommit();

    // ---- Waiting ----
    // Resumes every waiting file request when the session is settled.
    bool resumeFileRequestWaiters();

    // ---- Setters with side effects ----
    void setActiveLayerID(std::optional<Uuid> id);
    void setIsMaskSelected(bool selected);
    void setRenamingLayerID(std::optional<Uuid> id);
    void setIsProjectBusy(bool busy);
    void setSnappingEnabled(bool enabled);
    void setTransformAutoSelect(bool value);
    void setShowsTransformControls(bool value);
    void setBrushSettings(BrushSettings settings);
    void setMaskPaintWhite(bool white);
    void setBackgroundColor(PaletteColor color);
    void setGradientSettings(GradientSettings settings);
    void setSelectionAmountOperation(std::optional<SelectionAmountOperation> operation);
    void setColorRange(std::shared_ptr<ColorRangeEdit> edit);
    void setTextDraft(std::optional<TextDraft> draft);
    void setAdjustmentEditingID(std::optional<Uuid> id);
    void setLevels(std::shared_ptr<LevelsEdit> edit);
    void setShowsPixelGrid(bool value);
    void setShowsGrid(bool value);
    void setLayoutGrid(LayoutGrid grid);
    void setGridAppearance(GridAppearance appearance);
    void setShowsGuides(bool value);
    void setShowsRulers(bool value);
    void setSnapEnabled(bool value);
    void setSnapToGuides(bool value);
    void setSnapToGrid(bool value);
    void setSnapToLayers(bool value);
    void setSnapToDocumentBounds(bool value);
    void setLocksGuides(bool value);
    void setShowsNewDocument(bool value);
    void setShowsImporter(bool value);
    void setIsImporting(bool value);
    void setImportError(std::optional<std::string> message);
    void setShowsConversionSheet(bool value);
    void setShowsRawDevelop(bool value);

private:
    void projectBusyDidChange();
    void updateBusyIndicator();
    void persistBool(std::string_view key, bool value);

    std::vector<Signal::ScopedConnection> ownConnections_;

    Scheduler* scheduler_;
    std::shared_ptr<ToolDefaultsStore> toolDefaults_;
    // Held weakly by delayed work so that it never outlives the session.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lv
