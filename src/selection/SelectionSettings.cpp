/*
 * Gives the label of a wand mode and the mode after it; nextCase is told that there are 2 cases.
 */
#include "selection/SelectionSettings.h"

#include "platform/base/EnumCycle.h"

namespace lv {

std::string_view rawValue(WandMode mode) { return mode == WandMode::wand ? "Wand" : "Object"; }
WandMode nextMode(WandMode mode) { return nextCase(mode, 2); }

} // namespace lv
