#pragma once
// Malformed-input tables for stored forms: each case edits a valid JSON value
// at a JSON pointer (replacing the value there, or removing the key when no
// value is given) and names the text the reading error must contain.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace lv::test {

struct JsonEdit {
    std::string pointer;
    std::optional<nlohmann::json> value; // nothing: remove the key
    std::string errorMentions;
};

inline nlohmann::json edited(nlohmann::json json, const JsonEdit& edit)
{
    const nlohmann::json::json_pointer pointer(edit.pointer);
    if (edit.value)
        json[pointer] = *edit.value;
    else
        json[pointer.parent_pointer()].erase(pointer.back());
    return json;
}

} // namespace lv::test
