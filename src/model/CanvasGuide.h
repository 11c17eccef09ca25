#pragma once
// A ruler guide: a horizontal line at y = position or a vertical line at
// x = position, in document pixels, not rounded.

#include "platform/base/StoredJson.h"
#include "platform/base/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lv {

struct CanvasGuide {
    enum class Axis : uint8_t { horizontal, vertical };

    Uuid id; // kept when the guide is moved
    Axis axis = Axis::horizontal;
    double position = 0;

    friend bool operator==(const CanvasGuide&, const CanvasGuide&) = default;
};

std::string_view rawValue(CanvasGuide::Axis axis);
std::optional<CanvasGuide::Axis> parseGuideAxis(std::string_view raw);

// Stored form: {"id": UUID text, "axis": "horizontal" | "vertical",
// "position": number}, all three required. Writing refuses a position that is
// not finite.
StoredJson toJson(const CanvasGuide& guide);
Expected<CanvasGuide, std::string> canvasGuideFromJson(const nlohmann::json& json);

} // namespace lv

template <>
struct std::hash<lv::CanvasGuide> {
    size_t operator()(const lv::CanvasGuide& g) const noexcept
    {
        // +0.0 folds -0.0 into 0.0, which compare equal and so must hash alike.
        const size_t p = std::hash<double>{}(g.position + 0.0);
        return std::hash<lv::Uuid>{}(g.id) ^ (p * 0x9E3779B97F4A7C15ull) ^ static_cast<size_t>(g.axis);
    }
};
