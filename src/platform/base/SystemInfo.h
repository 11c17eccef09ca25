#pragma once
#include <cstdint>

namespace lv {

// Physical memory of the machine in bytes (0 when it cannot be read).
int64_t physicalMemoryBytes();

} // namespace lv
