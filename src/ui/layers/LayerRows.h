#pragma once
// The rows of the layers panel as plain values: one row per listed layer or
// folder (top of the stack first, the contents of folded folders left out),
// with what a row shows of its layer, so that a new document can be compared
// with the rows on show and only the rows whose look changed are drawn again.

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "platform/base/Uuid.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace lv::ui {

inline constexpr int layerMainLineHeight = 52;
inline constexpr int layerEffectRowHeight = 24;
// Deeper folders indent no further.
inline constexpr int layerIndentLevels = 8;
inline constexpr int layerIndentStep = 24;

// The main line and one line per effect the layer has.
int layerRowHeight(const ImageLayer& layer);
// min(depth, 8) × 24, and 24 more for a layer clipped to another.
int layerRowIndent(int depth, bool clipped);

// A text layer whose pixels are still the rendered text (a double click
// edits the text; its thumbnail is the text symbol).
bool isEditableText(const ImageLayer& layer);

// What one row shows of its layer; two states that differ mean the row must
// be drawn again. Opacity, blend mode, adjustment settings, styles and the
// transform's origin, rotation, flips and sampling are not shown by a row.
struct LayerRowState {
    Uuid id;
    int depth = 0;
    bool visible = true; // the layer and every enclosing folder are visible
    std::string name;
    bool isVisible = true;
    double width = 0, height = 0;
    std::optional<Uuid> parentID;
    bool isGroup = false;
    gfx::ImageRef image; // compared by identity
    bool editableText = false;
    // Shared and empty when absent, so that a row of a plain layer stays small
    // (10,000 rows are made again after every change); compared by value.
    std::shared_ptr<const LayerEffects> effects;
    std::shared_ptr<const LayerMask> mask;
    std::optional<Uuid> maskSourceID;

    int rowHeight() const; // the main line and one line per effect
};

LayerRowState layerRowState(const ImageLayer& layer, int depth, bool visible);
// Every row of the document (none without one) in list order.
std::vector<LayerRowState> layerRowStates(const CanvasDocument* document, const std::unordered_set<Uuid>& collapsed);
// The same into `states` (emptied first), reusing its storage.
void layerRowStates(const CanvasDocument* document, const std::unordered_set<Uuid>& collapsed,
                    std::vector<LayerRowState>& states);
// Whether the row must be drawn again; depth and effective visibility count.
bool rowLookChanged(const LayerRowState& before, const LayerRowState& after);

// The second line of a pixel layer: "W × H px", and " · P%" when the layer
// is not shown at its image's width (P with at most one fraction digit in
// the locale's form, given as `percentText`).
std::string dimensionsText(const ImageLayer& layer, const std::function<std::string(double)>& percentText);

} // namespace lv::ui
