#pragma once
// One global budget of pixels (width × height summed over the images
// concerned) that imports, strokes, project loading and saving, resizing and
// pasting from another project check against. Users see it in whole
// megapixels.

#include <cstdint>

namespace lv {

// The budget for a machine with `physicalMemory` bytes: 200,000,000 up to
// 3,199,999,999 bytes, one sixteenth of the memory below 12,800,000,000 bytes,
// else 800,000,000.
int64_t documentPixelBudgetFor(int64_t physicalMemory);

// The budget of this machine, worked out once on first use from any thread.
int64_t documentPixelBudget();

// The budget in whole megapixels, as messages show it.
inline int64_t documentPixelBudgetMegapixels() { return documentPixelBudget() / 1'000'000; }

} // namespace lv
