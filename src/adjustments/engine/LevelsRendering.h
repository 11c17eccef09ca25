#pragma once
// Levels applied to pixels: each colour channel's own range first, then the
// RGB range, as tables of 256 outputs per channel.

#include "adjustments/engine/SimpleAppliers.h"
#include "model/LevelsSettings.h"

#include <array>

namespace lv {

// The clamped range of a channel slot (0 RGB, 1 red, 2 green, 3 blue); a slot
// the list does not hold counts as the identity.
LevelRange levelRangeOf(const LevelsSettings& settings, size_t slot);

// Red entries 0...255, then green, then blue: the output of input level i as a
// fraction of full scale.
std::array<float, 768> levelsTables(const LevelsSettings& settings);

struct LevelsJob {
    gfx::ImageRef image;
    LevelsSettings settings;
};

// Identity settings return the job's image itself.
AdjustedImage render(const LevelsJob& job);
// In place; identity settings change nothing.
void applyLevels(gfx::MutablePixelView pixels, const LevelsSettings& settings);

} // namespace lv
