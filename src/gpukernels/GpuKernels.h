#pragma once
// Puts the graphics processor's kernels behind their engines' seams: the
// layer effects frame engine, and (read where strokes and filters are made)
// the brush coverage, the warp steps and the noise and grain kernels. Each
// declines while the path is off, so the processor works as before.

namespace lv::gpukernels {

// Once at start-up, after the application object exists. `enabled` is the
// path's policy for this run (the setting, the renderer and the switch that
// forces the path).
void installGpuKernels(bool enabled);

} // namespace lv::gpukernels
