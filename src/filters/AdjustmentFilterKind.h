#pragma once
// Which filter's parameter panel edits an adjustment layer of a kind: the
// nine kinds whose settings are filter parameters. Hue/Saturation, Levels
// and Invert have none (the first two have dialogs of their own, Invert
// nothing to edit).

#include "filters/FilterEdit.h"
#include "model/LayerAdjustment.h"

#include <optional>

namespace lv {

std::optional<FilterKind> filterKind(AdjustmentKind kind);

} // namespace lv
