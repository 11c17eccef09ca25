#pragma once
// What the model's stored forms share on top of the field tables of
// JsonFields.h. Internal to the model's .cpp files: it pulls in nlohmann's
// full header.

#include "platform/base/JsonFields.h"
#include "platform/gfx/Geometry.h"

namespace lv::modeljson {

using Json = nlohmann::json;

// Points and sizes are stored as [x, y] and [width, height].
inline constexpr auto pointCodec = json::pairOf(&gfx::Point::x, &gfx::Point::y);
inline constexpr auto sizeCodec = json::pairOf(&gfx::Size::width, &gfx::Size::height);

} // namespace lv::modeljson
