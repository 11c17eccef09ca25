/*
 * Converts a shape kind to its stored name and back through one table, which must keep the order
 * of ShapeKind's enumerators.
 */
#include "model/LayerShape.h"

#include "model/RawValueNames.h"

namespace lv {

namespace {
constexpr std::array<std::string_view, 3> kindNames = {"Rectangle", "Ellipse", "Line"};
} // namespace

std::string_view rawValue(ShapeKind kind) { return kindNames[static_cast<size_t>(kind)]; }

std::optional<ShapeKind> parseShapeKind(std::string_view raw)
{
    return enumFromRawValue<ShapeKind>(kindNames, raw);
}

} // namespace lv
