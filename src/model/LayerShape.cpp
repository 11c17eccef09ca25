#include "model/LayerShape.h"

namespace lv {

namespace {
constexpr std::array<std::string_view, 3> kindNames = {"Rectangle", "Ellipse", "Line"};
} // namespace

std::string_view rawValue(ShapeKind kind) { return kindNames[static_cast<size_t>(kind)]; }

std::optional<ShapeKind> parseShapeKind(std::string_view raw)
{
    for (size_t i = 0; i < kindNames.size(); ++i)
        if (kindNames[i] == raw) return static_cast<ShapeKind>(i);
    return std::nullopt;
}

} // namespace lv
