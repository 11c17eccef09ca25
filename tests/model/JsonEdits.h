#pragma once
// Helpers for the tests of stored forms. Malformed-input tables: each case
// edits a valid JSON value at a JSON pointer (replacing the value there, or
// removing the key when no value is given) and names the text the reading
// error must contain.

#include "platform/base/StoredJson.h"

#include <gtest/gtest.h>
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

// The stored form of a value that must be writable; a refusal fails the test.
template <class T>
nlohmann::json written(const T& value)
{
    StoredJson json = toJson(value);
    EXPECT_TRUE(json) << json.error();
    return json ? *json : nlohmann::json();
}

} // namespace lv::test
