/*
 * Settles how the kernels' on/off switch gets its value, then sets a layer effects engine that
 * answers nothing when the path is off or the device returns an error.
 */
#include "gpukernels/GpuKernels.h"

#include "effects/engine/LayerEffectsRenderer.h"
#include "gpukernels/GpuEffects.h"
#include "gpukernels/KernelDevice.h"

namespace lv::gpukernels {

void installGpuKernels(std::optional<bool> cpuCanvasSetting, std::optional<bool> forced)
{
    if (forced)
        setKernelsEnabled(*forced);
    else
        decideKernelsOnFirstUse(cpuCanvasSetting);
    setEffectsFrameEngine([](const gfx::PixelView& source, const LayerEffects& effects,
                             int64_t margin) -> std::optional<gfx::ImageRef> {
        // Asked for each frame, so the switch need not be settled at install.
        if (!kernelsEnabled()) return std::nullopt;
        auto frame = renderEffectsFrameOnDevice(source, effects, margin);
        if (!frame) return std::nullopt;
        return *frame;
    });
}

} // namespace lv::gpukernels
