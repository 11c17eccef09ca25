#pragma once
// Reading helpers shared by the model's stored forms, on top of the strict
// readers of JsonRead.h. Internal to the model's .cpp files: it pulls in
// nlohmann's full header.
//
// Errors inside nested values name the whole way down, for example
// `"levels" > "ranges"[1] > "gamma" is missing`.

#include "platform/base/Expected.h"
#include "platform/base/JsonRead.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace lv::modeljson {

using Json = nlohmann::json;
using json::JsonReadError;

[[noreturn]] inline void failAt(const std::string& where, std::string_view what)
{
    throw JsonReadError(where + " " + std::string(what));
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
inline std::string quoted(std::string_view key)
{
    std::string text;
    text.reserve(key.size() + 2);
    text.append(1, '"').append(key).append(1, '"');
    return text;
}

inline std::string indexed(std::string_view key, size_t i)
{
    std::string text = quoted(key);
    text.append(1, '[').append(std::to_string(i)).append(1, ']');
    return text;
}

// Runs `read` on a nested value and puts `where` before any error it raises.
template <class Read>
auto nested(const std::string& where, Read&& read) -> decltype(read())
{
    try {
        return read();
    } catch (const JsonReadError& e) {
        throw JsonReadError(where + " > " + e.what());
    }
}

inline const Json& requireObjectAt(const Json& object, std::string_view key)
{
    const Json& value = json::require(object, key);
    if (!value.is_object()) json::fail(key, "is not an object");
    return value;
}

// The object under key, or nothing when the key is absent or null.
inline const Json* optionalObjectAt(const Json& object, std::string_view key)
{
    const Json* value = json::optional(object, key);
    if (value && !value->is_object()) json::fail(key, "is not an object");
    return value;
}

inline const Json& requireArrayAt(const Json& object, std::string_view key)
{
    const Json& value = json::require(object, key);
    if (!value.is_array()) json::fail(key, "is not an array");
    return value;
}

inline const Json* optionalArrayAt(const Json& object, std::string_view key)
{
    const Json* value = json::optional(object, key);
    if (value && !value->is_array()) json::fail(key, "is not an array");
    return value;
}

inline std::optional<double> optionalDouble(const Json& object, std::string_view key)
{
    const Json* value = json::optional(object, key);
    if (!value) return std::nullopt;
    return json::asDouble(*value, key);
}

inline std::optional<bool> optionalBool(const Json& object, std::string_view key)
{
    const Json* value = json::optional(object, key);
    if (!value) return std::nullopt;
    return json::asBool(*value, key);
}

// A whole number that fits a signed 64-bit integer (an unsigned value above
// its range is refused rather than wrapped).
inline int64_t asInt64(const Json& value, std::string_view key)
{
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
        json::fail(key, "is not an integer in range");
    return json::asInt(value, key);
}

inline int64_t requireInt64(const Json& object, std::string_view key) { return asInt64(json::require(object, key), key); }

// A whole number within 0...4294967295.
inline uint32_t asUInt32(const Json& value, std::string_view key)
{
    const int64_t n = asInt64(value, key);
    if (n < 0 || n > int64_t(std::numeric_limits<uint32_t>::max())) json::fail(key, "is not an integer within 0...4294967295");
    return static_cast<uint32_t>(n);
}

// An array of exactly two numbers: a point or a size.
inline std::pair<double, double> asPair(const Json& value, std::string_view key)
{
    if (!value.is_array() || value.size() != 2) json::fail(key, "is not an array of two numbers");
    return {json::asDouble(value[0], key), json::asDouble(value[1], key)};
}

// Turns the reading errors of `read` into an error value for the module border.
template <class T, class Read>
Expected<T, std::string> decode(Read&& read)
{
    try {
        return read();
    } catch (const JsonReadError& e) {
        return unexpected(std::string(e.what()));
    }
}

} // namespace lv::modeljson
