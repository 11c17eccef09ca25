/*
 * Turns the machine's physical memory into a pixel count, flat at both ends and proportional in
 * between, and keeps the result.
 */
#include "model/PixelBudget.h"

#include "platform/base/SystemInfo.h"

namespace lv {

int64_t documentPixelBudgetFor(int64_t physicalMemory)
{
    if (physicalMemory <= 3'199'999'999) return 200'000'000;
    // 8,000,000,000 bytes give 500,000,000 pixels; at the two limits the division meets the flat
    // values.
    if (physicalMemory < 12'800'000'000) return physicalMemory / 16;
    return 800'000'000;
}

int64_t documentPixelBudget()
{
    static const int64_t budget = documentPixelBudgetFor(physicalMemoryBytes());
    return budget;
}

} // namespace lv
