#pragma once
// Placeholder: the full value type, its defaults, validation and stored form
// arrive with the value-types work.

namespace lv {

struct LayerAdjustment {
    friend bool operator==(const LayerAdjustment&, const LayerAdjustment&) = default;
};

} // namespace lv
