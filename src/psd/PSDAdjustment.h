#pragma once
// Levels, Curves and Hue/Saturation settings of a Photoshop adjustment layer,
// read into the editor's own adjustment settings. None of these fail: a block
// they cannot use gives nothing.

#include "model/LayerAdjustment.h"

#include <cstdint>
#include <optional>
#include <span>

namespace lv::psd {

std::optional<LayerAdjustment> levelsAdjustment(std::span<const uint8_t> block);
std::optional<LayerAdjustment> curvesAdjustment(std::span<const uint8_t> block);
std::optional<LayerAdjustment> hueSaturationAdjustment(std::span<const uint8_t> block);

} // namespace lv::psd
