#pragma once
// The brush as a stroke takes it: the tip, the paint colour, the opacity
// applied once per stroke, and which kind of painting it does. The session
// copies its current settings into every stroke.

#include <cstdint>

namespace lv {

// The spot-healing algorithms in their fixed order; the index is what the
// healing kernel receives. The raw value is the label shown in the options
// bar, and the order is the order the Tab key steps through them.
enum class SpotHealingMode : uint8_t { contentAware, createTexture, proximityMatch };

// Deliberately without an equality: every assignment counts as a change.
struct BrushSettings {
    double diameter = 40;                // document pixels, 1 to 2100 in a stroke
    double hardness = 1;                 // 0 to 1; 1 is a hard-edged tip
    double red = 0, green = 0, blue = 0; // the foreground colour; a mask stroke paints `red` as gray
    double opacity = 1;                  // 0.01 to 1, applied once per stroke
    double smoothing = 0;                // above 0 the painted position trails the pointer
    double blurRadius = 5;               // the blur tool's Blur mode
    bool erasing = false;                // the eraser on a layer
    bool healing = false;                // spot healing on a layer
    SpotHealingMode healingMode = SpotHealingMode::contentAware;
};

} // namespace lv
