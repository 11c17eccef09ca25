#pragma once
// Puts the graphics processor's kernels behind their engines' seams: the
// layer effects frame engine, and (read where strokes and filters are made)
// the brush coverage, the warp steps and the noise and grain kernels. Each
// declines while the path is off, so the processor works as before.

#include <optional>

namespace lv::gpukernels {

// Once at start-up, after the application object exists. The path's rule
// (GpuPath.h) decides on first use from `cpuCanvasSetting` (the user setting
// "LithovantaCPUCanvas", nothing when unset); tests pass `forced` instead.
void installGpuKernels(std::optional<bool> cpuCanvasSetting, std::optional<bool> forced = std::nullopt);

} // namespace lv::gpukernels
