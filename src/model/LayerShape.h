#pragma once
// The editable description of a shape layer (a filled rectangle or ellipse,
// or a stroked line) and the image rendered from it. A shape layer stays live
// while its pixels are the very image held here.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lv {

// The raw value is the title, the stored form and the undo name of a new shape.
enum class ShapeKind : uint8_t { rectangle, ellipse, line };

inline constexpr std::array<ShapeKind, 3> allShapeKinds = {ShapeKind::rectangle, ShapeKind::ellipse, ShapeKind::line};
std::string_view rawValue(ShapeKind kind); // "Rectangle", "Ellipse", "Line"
std::optional<ShapeKind> parseShapeKind(std::string_view raw);

struct LayerShapeStyle {
    ShapeKind kind = ShapeKind::rectangle;
    double red = 0, green = 0, blue = 0; // fill or line colour, sRGB 0...1
    double cornerRadius = 0;             // image pixels; rectangles only, 0 otherwise
    std::optional<double> lineWidth;     // image pixels; lines only
    // Ends of a line as fractions of the image's width and height (y down);
    // lines only.
    std::optional<gfx::Point> start;
    std::optional<gfx::Point> end;

    // All eight fields equal; a NaN is equal to nothing.
    friend bool operator==(const LayerShapeStyle&, const LayerShapeStyle&) = default;
};

// The editable content of a shape layer and its rendered image; equal when the
// styles are equal and the image is the very same object.
struct LayerShape {
    LayerShapeStyle style;
    gfx::ImageRef image;
    friend bool operator==(const LayerShape&, const LayerShape&) = default;
};

} // namespace lv
