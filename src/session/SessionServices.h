#pragma once
// What the session asks of the feature engines that are built on top of it
// (text, painting, selection and distort tools, filters, rendering, alerts).
// Each service is a replaceable function; a new session starts with the
// least behaviour each needs, and the engines install theirs when a tab is
// set up.

#include "model/CanvasDocument.h"
#include "model/LayerText.h"
#include "model/PaletteColor.h"
#include "session/EditStates.h"
#include "session/TransformEdit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv {

class EditorSession;

// A modal question to the user. Buttons are listed in the order shown; the
// answer is the index of the button pressed.
struct Alert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual size_t present(const Alert& alert) = 0;
};

struct SessionServices {
    // Ends the inline text edit; false means the caller must stop. The least
    // form answers false for a draft of another document and otherwise drops
    // the draft and answers true.
    std::function<bool(EditorSession&)> commitTextDraft;
    // Colours a range of the open text draft (or the active text layer).
    std::function<void(EditorSession&, TextRange, const PaletteColor&)> setTextColor;
    // Puts back the colours of a saved style on the draft or text layer.
    std::function<void(EditorSession&, const LayerTextStyle&)> restoreTextColor;
    // Renders a shape layer anew when its image no longer fits its transform.
    std::function<void(EditorSession&, size_t layerIndex)> rerenderShapeLayer;

    // Rebuilds the fill of the gradient being dragged from the settings.
    std::function<void(EditorSession&)> rebuildGradientFill;
    // Starts the main-thread task that renders and records the pending
    // gradient; it runs after the caller returns.
    std::function<void(EditorSession&)> startGradientCommit;
    // Prepares the shared brush-coverage pipeline before painting.
    std::function<void()> preparePaintingPipeline;

    // Floating pixels: apply the ended edit, or put the document back; both
    // close the history change that lifting the pixels opened.
    std::function<void(EditorSession&, const TransformEdit&, const FloatingTransform&)> commitFloatingTransform;
    std::function<void(EditorSession&, const FloatingTransform&)> revertFloatingTransform;
    // Distort: render the affected layers onto the quadrilateral.
    std::function<void(EditorSession&, const TransformEdit&)> commitDistort;
    // Replaces the open edit's corners when the quadrilateral is usable.
    std::function<void(EditorSession&, const std::array<gfx::Point, 4>&)> setDistortCorners;

    // Applies new settings to the open filter and schedules its preview.
    std::function<void(EditorSession&, const FilterSettings&, bool preview)> updateFilterSettings;

    // The document as the user sees it at one pixel: premultiplied R, G, B, A,
    // or nothing when it cannot be drawn.
    std::function<std::optional<std::array<uint8_t, 4>>(EditorSession&, int64_t x, int64_t y)> sampleDocumentPixel;

    // Questions to the user (deleting layers that others depend on, ...).
    std::shared_ptr<AlertPresenter> alerts;
};

// The services a new session starts with.
SessionServices leastSessionServices();

} // namespace lv
