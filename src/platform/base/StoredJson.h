#pragma once
// The result of writing a stored form: its JSON value, or why it cannot be
// written (a number that is not finite, named by the way down to it). Light
// enough for any header: nlohmann's forward declarations only.

#include "platform/base/Expected.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace lv {

using StoredJson = Expected<nlohmann::json, std::string>;

} // namespace lv
