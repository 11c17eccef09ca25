#pragma once
// How hard the system is pressed for memory, read from what Linux publishes,
// for the graphics-processor canvas to let its textures go as the memory
// runs short (the window system sends no such event here). The canvas looks
// on its idle tick: a warning keeps only what the last frame used, a critical
// level drops every cached texture.
//
// The kernel's pressure stall information (/proc/pressure/memory) says which
// share of the last 10 seconds tasks stalled waiting for memory: "some" of
// them, or "full" (all at once). Where it is missing (older kernels, or
// switched off), the share of memory still available in /proc/meminfo
// stands in.

#include <optional>
#include <string>
#include <string_view>

namespace lv {

enum class MemoryPressure { none, warning, critical };

// The level from the text of /proc/pressure/memory: critical when all tasks
// stalled at least 5 % of the last 10 seconds, a warning when some did at
// least 10 %. Nothing when the text holds no such lines.
std::optional<MemoryPressure> memoryPressureFromStalls(std::string_view pressureText);
// The level from the text of /proc/meminfo: critical below 5 % of the memory
// available, a warning below 10 %. Nothing when the text holds no figures.
std::optional<MemoryPressure> memoryPressureFromMeminfo(std::string_view meminfoText);
// The system's level now: the stalls where the kernel reports them, else
// the available memory, else none.
MemoryPressure currentMemoryPressure();

} // namespace lv
