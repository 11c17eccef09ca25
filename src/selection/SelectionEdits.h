#pragma once
// The unfinished selection edits a session holds: what the session and the
// gates read of them. The selection tools own their behaviour and add what
// they need.

#include "model/DocumentSelection.h"
#include "model/HueSaturationSettings.h"
#include "model/RasterSnapshot.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "selection/SelectionSettings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv {

class BrushStroke;

// The lasso or marquee outline being drawn.
struct LassoDraft {
    std::vector<gfx::Point> points;
    std::optional<gfx::Point> cursor;
    SelectionMode mode = SelectionMode::replace;
    LassoKind kind = LassoKind::freehand;
    std::optional<gfx::Point> anchor;
    friend bool operator==(const LassoDraft&, const LassoDraft&) = default;
};

// Pixels being moved inside a selection with the move tool.
// The raster holds the lifted pixels and the layer with them cut out; the
// canvas draws it in place of the layer until the move ends.
struct PixelMove {
    Uuid layerID;
    bool duplicate = false; // the lifted pixels are a copy; the originals stay
    std::shared_ptr<BrushStroke> raster;
    DocumentSelection origin;  // the selection when the move began
    gfx::Point offset;         // whole document pixels
    gfx::Point applied;        // the offset the raster's tiles were last drawn for
    std::shared_ptr<const gfx::Path> movedPath; // origin's outline at offset
    // The lifted pixels laid over the layer for `overlayOffset` (none: nothing
    // lands on the raster), kept while the offset stays.
    std::optional<gfx::Point> overlayOffset;
    std::optional<BrushPatch> overlayPatch;
};

// The open Color Range dialog: a value replaced whole on every change; `id`
// tells one opening from another.
struct ColorRangeEdit {
    Uuid id = Uuid::random();
    Uuid layerID;
    HueSampleMode sampleMode = HueSampleMode::replace;
    std::optional<HueSampleMode> held; // forced by a held modifier key
    double fuzziness = 40;             // per channel, in 8-bit steps
    bool invert = false;
    gfx::ImageRef preview;             // small gray picture of the latest mask
    std::vector<uint8_t> include;      // picked colours, 3 bytes each (straight RGB)
    std::vector<uint8_t> exclude;
    std::optional<std::string> error;  // of the latest result
    gfx::ImageRef image;               // the document picture when the dialog opened
    std::optional<DocumentSelection> original;
    int64_t generation = 0;            // raised by every preview request
    int64_t applied = 0;               // the generation whose result is shown
};

} // namespace lv
