#pragma once
// The layer effects drawn on the graphics processor: the same frame as the
// processor's renderEffectsFrame from the same source, effects and margin.
// Coverage is kept in floats and the layers are composed once, so values
// differ from the processor's 8-bit steps by a few levels; besides that the
// two differ on purpose in three points (tests allow for each):
// - shadows move by their exact offset (bilinear), the processor's by whole
//   pixels;
// - blurs are a discrete normalised Gaussian of radius max(1, round(3σ))
//   over clamped edges, skipped for σ ≤ 0.01;
// - glows of size 0 are not drawn (the processor draws a hairline).
// Frames above 80,000,000 pixels, and frames whose buffers would not fit the
// device's limits or memory budget, are declined before anything is
// allocated: the processor draws them.

#include "model/LayerEffects.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/PixelView.h"
#include "platform/gpu/GpuError.h"

#include <cstdint>
#include <optional>

namespace lv::gpukernels {

inline constexpr int64_t gpuEffectsMaxFramePixels = 80'000'000;

// (w + 2M) × (h + 2M) with the source's premultiplied RGBA pixels at (M, M)
// and `enabled` (effects without disabled entries) around and over them.
Expected<gfx::ImageRef, gpu::GpuError> renderEffectsFrameOnDevice(const gfx::PixelView& source, const LayerEffects& enabled,
                                                         int64_t margin);

// Bytes of device memory a frame of `pixels` with these effects needs.
int64_t effectsFrameDeviceBytes(int64_t pixels, const LayerEffects& enabled);

} // namespace lv::gpukernels
