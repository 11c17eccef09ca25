#pragma once
// Placeholder: the full value type, its defaults, validation and stored form
// arrive with the value-types work.

namespace lv {

struct LayerEffects {
    friend bool operator==(const LayerEffects&, const LayerEffects&) = default;
};

} // namespace lv
