/*
 * Decides between the graphics processor and the processor path, with a reason for the choice. The
 * first rule that applies wins: off, a missing device, force, the user's setting, then the kind of
 * renderer.
 */
#include "platform/gpu/GpuPath.h"

#include <cstdlib>

namespace lv::gpu {

GpuPathOverride gpuPathOverride()
{
    const char* value = std::getenv("LV_GPU_PATH");
    if (!value) return GpuPathOverride::none;
    const std::string_view text(value);
    // Matching is exact and case-sensitive: "Force" counts as no override.
    if (text == "force") return GpuPathOverride::force;
    if (text == "off") return GpuPathOverride::off;
    return GpuPathOverride::none;
}

GpuPathDecision decideGpuPath(std::optional<bool> cpuCanvasSetting, const GpuDeviceInfo* device,
                              GpuPathOverride override)
{
    if (override == GpuPathOverride::off) return {false, "turned off by LV_GPU_PATH"};
    // Stands before force, so forcing cannot select a path without a device, and the renderer
    // checks below can dereference it.
    if (!device) return {false, "no OpenGL 4.3 context"};
    if (override == GpuPathOverride::force) return {true, "forced on by LV_GPU_PATH"};
    if (cpuCanvasSetting) {
        if (*cpuCanvasSetting) return {false, "the LithovantaCPUCanvas setting keeps the processor path"};
        return {true, "the LithovantaCPUCanvas setting asks for the graphics processor"};
    }
    if (device->softwareRenderer) return {false, "software renderer " + device->renderer};
    return {true, "hardware renderer " + device->renderer};
}

} // namespace lv::gpu
