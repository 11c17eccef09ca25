#pragma once
// The document's selection: one outline in document pixels (origin top left,
// y down) whose inside by the non-zero winding rule is selected, with its edge
// antialiasing and feather. Tools do not read the outline: they work through
// its rasterised form, a SelectionClip.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lv {

// How a new outline meets the selection. The raw value is the options bar's
// label and the stored form.
enum class SelectionMode : uint8_t { replace, add, subtract };

inline constexpr std::array<SelectionMode, 3> allSelectionModes = {SelectionMode::replace, SelectionMode::add,
                                                                   SelectionMode::subtract};
std::string_view rawValue(SelectionMode mode); // "New", "Add", "Subtract"
std::optional<SelectionMode> parseSelectionMode(std::string_view raw);

// The feather that the selection commands never exceed.
inline constexpr double maxSelectionFeather = 250;

struct DocumentSelection {
    gfx::Path path;          // closed outlines in document pixels
    bool antialiased = true; // antialiased edge when rasterised
    double feather = 0;      // edge softness in pixels; 0 is a hard edge

    // No path elements, or an outline box (control points not counted) that
    // is null or has zero width or height. An empty selection acts like none.
    bool isEmpty() const;

    // The same path elements in the same order, equal flags and feather.
    friend bool operator==(const DocumentSelection&, const DocumentSelection&) = default;
};

// A selection rasterised for pixel work: a whole-pixel rectangle of the canvas
// holding every selected pixel, and an 8-bit gray coverage image exactly as
// large (pixel (i, j) is document pixel (rect.x + i, rect.y + j); 255 fully
// selected). Pixels outside the rectangle are never selected.
struct SelectionClip {
    gfx::IntRect rect;
    gfx::ImageRef coverage; // none in the empty clip

    // The zero rectangle without coverage: selects nothing.
    static SelectionClip empty() { return {}; }
    bool isEmpty() const { return !coverage || rect.isEmpty(); }

    // Equal rectangles and the very same coverage image.
    friend bool operator==(const SelectionClip&, const SelectionClip&) = default;
};

} // namespace lv
