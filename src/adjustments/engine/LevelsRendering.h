#pragma once
// Levels applied to pixels: each colour channel's own range first, then the
// RGB range, as tables of 256 outputs per channel.

#include "adjustments/engine/SimpleAppliers.h"
#include "kernels/color/LookupKernels.h"
#include "model/DocumentSelection.h"
#include "model/LevelsSettings.h"
#include "platform/gfx/Geometry.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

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
    std::optional<SelectionClip> selection; // only the selected part changes
    gfx::AffineTransform mapping;           // the image's pixels in the document
};

// Identity settings return the job's image itself.
AdjustedImage render(const LevelsJob& job);
// In place; identity settings change nothing.
void applyLevels(gfx::MutablePixelView pixels, const LevelsSettings& settings);

// Combined, red, green and blue histograms of the job's image inside its
// selection (a selection without coverage measures nothing), 256 bins each:
// every pixel weighs its alpha times its coverage.
using LevelsHistogram = kernels::HistogramBins;
Expected<LevelsHistogram, AdjustmentError> histogram(const LevelsJob& job);
// The height a plot of the bins is scaled to: four times the 95th percentile
// of the inner bins, at most the tallest bin; 0 when every bin is empty.
double histogramPlotCeiling(std::span<const double> bins);

// Auto Levels: four ranges from the red, green and blue histograms, 0.1 % of
// each clipped at both ends.
std::vector<LevelRange> autoLevelsRanges(const LevelsHistogram& histogram, LevelsAuto mode);
// The eyedroppers: the ranges after picking the straight colour `sample`
// (0...1 each), the RGB range reset; a short list counts as padded with identities.
std::vector<LevelRange> sampledLevelsRanges(const std::array<double, 3>& sample, LevelsSample mode,
                                            std::vector<LevelRange> ranges);

} // namespace lv
