#pragma once
// Whether the canvas and the heavy previews run on the graphics processor.
// One rule, read by every caller:
// - LV_GPU_PATH=off in the environment turns the path off; LV_GPU_PATH=force
//   turns it on wherever a context can be made (tests and window walks on
//   software renderers use it);
// - otherwise the user setting "LithovantaCPUCanvas" decides when it is set:
//   true keeps every frame on the processor, false asks for the graphics
//   processor;
// - unset, the path is on for a hardware renderer and off for a software
//   one (on llvmpipe the processor path draws faster);
// - without a context it is off.

#include "platform/gpu/GpuContext.h"

#include <optional>
#include <string>
#include <string_view>

namespace lv::gpu {

// The settings key the caller reads through the app's settings store.
inline constexpr std::string_view cpuCanvasSettingKey = "LithovantaCPUCanvas";

enum class GpuPathOverride : uint8_t { none, force, off };
// LV_GPU_PATH as read now ("force", "off"; anything else is none).
GpuPathOverride gpuPathOverride();

struct GpuPathDecision {
    bool on = false;
    std::string reason; // why, for logs and the notes a test prints
};

// `device` is the context's info, or null when no context could be made.
GpuPathDecision decideGpuPath(std::optional<bool> cpuCanvasSetting, const GpuDeviceInfo* device,
                              GpuPathOverride override = gpuPathOverride());

} // namespace lv::gpu
