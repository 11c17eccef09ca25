#pragma once
// The options of the selection tools that a session keeps: plain values with
// the defaults a new session starts with.

#include <cstdint>
#include <string_view>

namespace lv {

enum class LassoKind : uint8_t { freehand, polygonal, rectangle, ellipse };

enum class WandSampleSize : uint8_t { point, threeByThree, fiveByFive };

struct WandSettings {
    int64_t tolerance = 32;
    WandSampleSize sampleSize = WandSampleSize::point;
    bool contiguous = true;
    bool sampleAllLayers = false;
    friend bool operator==(const WandSettings&, const WandSettings&) = default;
};

// The magic tool's modes; the raw value is the label shown in the options
// bar, the case order the order of the Tab key.
enum class WandMode : uint8_t { wand, object };
std::string_view rawValue(WandMode mode); // "Wand", "Object"
WandMode nextMode(WandMode mode);

// The open Expand, Contract or Feather sheet.
enum class SelectionAmountOperation : uint8_t { expand, contract, feather };

} // namespace lv
