#pragma once
// Reshaping a colour range's hue band from a picked hue (the Hue/Saturation
// eyedroppers) and finding the range a hue belongs to most (the targeted
// adjustment). Angles in degrees, normalised as the bands are.

#include "model/HueSaturationSettings.h"

namespace lv {

// The same widths, the full-weight part centred on the hue ("Sample").
HueBand recentred(const HueBand& band, double hue);
// Widens the band so that the hue weighs 1 ("Add"): the nearer end moves,
// the start on a tie.
void include(HueBand& band, double hue);
// Narrows the band so that the hue weighs 0 ("Remove").
void exclude(HueBand& band, double hue);
// The first of the six hue ranges with the greatest weight at the hue; never Master.
ColorRange bestRange(const HueSaturationSettings& settings, double hue);

} // namespace lv
