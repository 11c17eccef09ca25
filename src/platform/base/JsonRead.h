#pragma once
// Strict reading of stored JSON: a missing key, a value of the wrong type or an
// unknown enumeration string is an error with a message naming the key, never
// a silent default. Include only from .cpp files: nlohmann's header is heavy.
//
// Readers throw JsonReadError inside a module; the module's public decoding
// function catches it and returns an Expected, so nothing escapes its border.

#include "platform/base/Uuid.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lv::json {

struct JsonReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(std::string_view key, std::string_view what)
{
    throw JsonReadError("\"" + std::string(key) + "\" " + std::string(what));
}

inline const nlohmann::json& requireObject(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_object()) throw JsonReadError(std::string(what) + " is not an object");
    return value;
}

inline const nlohmann::json& require(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object()) fail(key, "is read from something that is not an object");
    auto it = object.find(key);
    if (it == object.end()) fail(key, "is missing");
    return *it;
}

// The value under key, or nothing when the key is absent or null.
inline const nlohmann::json* optional(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object()) fail(key, "is read from something that is not an object");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

inline double asDouble(const nlohmann::json& value, std::string_view key)
{
    if (!value.is_number()) fail(key, "is not a number");
    return value.get<double>();
}

inline double asFiniteDouble(const nlohmann::json& value, std::string_view key)
{
    const double d = asDouble(value, key);
    if (!std::isfinite(d)) fail(key, "is not a finite number");
    return d;
}

inline int64_t asInt(const nlohmann::json& value, std::string_view key)
{
    if (value.is_number_unsigned()) {
        // nlohmann keeps large positive numbers unsigned; they must not wrap.
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) fail(key, "is out of range");
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<int64_t>(d);
    }
    fail(key, "is not an integer");
}

inline bool asBool(const nlohmann::json& value, std::string_view key)
{
    if (!value.is_boolean()) fail(key, "is not a Boolean");
    return value.get<bool>();
}

inline std::string asString(const nlohmann::json& value, std::string_view key)
{
    if (!value.is_string()) fail(key, "is not a string");
    return value.get<std::string>();
}

inline Uuid asUuid(const nlohmann::json& value, std::string_view key)
{
    auto id = Uuid::fromString(asString(value, key));
    if (!id) fail(key, "is not a UUID");
    return *id;
}

inline double requireDouble(const nlohmann::json& o, std::string_view k) { return asDouble(require(o, k), k); }
inline double requireFiniteDouble(const nlohmann::json& o, std::string_view k) { return asFiniteDouble(require(o, k), k); }
inline int64_t requireInt(const nlohmann::json& o, std::string_view k) { return asInt(require(o, k), k); }
inline bool requireBool(const nlohmann::json& o, std::string_view k) { return asBool(require(o, k), k); }
inline std::string requireString(const nlohmann::json& o, std::string_view k) { return asString(require(o, k), k); }
inline Uuid requireUuid(const nlohmann::json& o, std::string_view k) { return asUuid(require(o, k), k); }

// Reads an enumeration stored by its raw string; parse returns nothing for an
// unknown string.
template <class Parse>
auto requireEnum(const nlohmann::json& o, std::string_view k, Parse parse)
{
    const std::string raw = requireString(o, k);
    auto parsed = parse(raw);
    if (!parsed) fail(k, "has the unknown value \"" + raw + "\"");
    return *parsed;
}

} // namespace lv::json
