/*
 * Maps selection modes to and from their stored labels and decides whether an outline has any
 * extent.
 */
#include "model/DocumentSelection.h"

#include "model/RawValueNames.h"
#include "platform/gfx/PathBounds.h"

namespace lv {

namespace {
// Indexed by the enumerator's value, so the order must match SelectionMode.
constexpr std::array<std::string_view, 3> modeNames = {"New", "Add", "Subtract"};
} // namespace

std::string_view rawValue(SelectionMode mode) { return modeNames[static_cast<size_t>(mode)]; }

std::optional<SelectionMode> parseSelectionMode(std::string_view raw)
{
    return enumFromRawValue<SelectionMode>(modeNames, raw);
}

bool DocumentSelection::isEmpty() const
{
    if (path.isEmpty()) return true;
    const gfx::Rect box = gfx::pathOutlineBounds(path);
    return box.isNull() || box.width() == 0 || box.height() == 0;
}

} // namespace lv
