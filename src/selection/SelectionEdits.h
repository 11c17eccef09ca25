#pragma once
// The unfinished selection edits a session holds: what the session and the
// gates read of them. The selection tools own their behaviour and add what
// they need.

#include "model/DocumentSelection.h"
#include "model/HueSaturationSettings.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "selection/SelectionSettings.h"

#include <optional>
#include <string>
#include <vector>

namespace lv {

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
struct PixelMove {
    Uuid layerID;
    bool duplicate = false; // the lifted pixels are a copy; the originals stay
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
