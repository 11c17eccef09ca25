#pragma once
// Strict reading of stored JSON values: a missing key, a value of the wrong
// type or an unknown enumeration string is an error with a message naming the
// key, never a silent default. Include only from .cpp files: nlohmann's
// header is heavy. Stored types describe their fields once in a table that
// reads and writes them (JsonFields.h), on top of these readers.
//
// Readers throw JsonReadError inside a module; the module's public decoding
// function catches it and returns an Expected, so nothing escapes its border.

#include "platform/base/Uuid.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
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

// Names the value an error is about: a key ("gamma"), or an element of the
// array named by another Where ("ranges"[1], "channels"[0][1]). The text is
// built only when an error is raised.
class Where {
public:
    constexpr Where(std::string_view key) : key_(key) {}
    constexpr Where(const char* key) : key_(key) {}
    constexpr Where(const Where& array, size_t index) : array_(&array), index_(index) {}

    std::string text() const
    {
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
        std::string text;
        if (array_) {
            text = array_->text();
            text.append(1, '[').append(std::to_string(index_)).append(1, ']');
        } else {
            text.reserve(key_.size() + 2);
            text.append(1, '"').append(key_).append(1, '"');
        }
        return text;
    }

private:
    std::string_view key_;
    const Where* array_ = nullptr;
    size_t index_ = 0;
};

// The message of an error about the value at `where`: `"gamma" is missing`.
inline std::string describe(const Where& where, std::string_view what)
{
    std::string text = where.text();
    text.append(1, ' ').append(what);
    return text;
}

[[noreturn]] inline void fail(const Where& where, std::string_view what) { throw JsonReadError(describe(where, what)); }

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

inline double asDouble(const nlohmann::json& value, const Where& where)
{
    if (!value.is_number()) fail(where, "is not a number");
    return value.get<double>();
}

// A whole number that fits a signed 64-bit integer: an integral floating-point
// value is taken, an unsigned value above the range is refused, never wrapped.
inline int64_t asInt(const nlohmann::json& value, const Where& where)
{
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) fail(where, "is not an integer in range");
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<int64_t>(d);
    }
    fail(where, "is not an integer");
}

// A whole number within 0...4294967295.
inline uint32_t asUInt32(const nlohmann::json& value, const Where& where)
{
    const int64_t n = asInt(value, where);
    if (n < 0 || n > int64_t(std::numeric_limits<uint32_t>::max())) fail(where, "is not an integer within 0...4294967295");
    return static_cast<uint32_t>(n);
}

inline bool asBool(const nlohmann::json& value, const Where& where)
{
    if (!value.is_boolean()) fail(where, "is not a Boolean");
    return value.get<bool>();
}

inline std::string asString(const nlohmann::json& value, const Where& where)
{
    if (!value.is_string()) fail(where, "is not a string");
    return value.get<std::string>();
}

inline Uuid asUuid(const nlohmann::json& value, const Where& where)
{
    if (!value.is_string()) fail(where, "is not a string");
    auto id = Uuid::fromString(value.get_ref<const std::string&>());
    if (!id) fail(where, "is not a UUID");
    return *id;
}

// Reads an enumeration stored by its raw string; parse returns nothing for an
// unknown string.
template <class Parse>
auto asEnum(const nlohmann::json& value, const Where& where, Parse parse)
{
    if (!value.is_string()) fail(where, "is not a string");
    const std::string& raw = value.get_ref<const std::string&>();
    auto parsed = parse(raw);
    if (!parsed) {
        std::string what = "has the unknown value \"";
        what.append(raw).append(1, '"');
        fail(where, what);
    }
    return *parsed;
}

inline double requireDouble(const nlohmann::json& o, std::string_view k) { return asDouble(require(o, k), k); }
inline int64_t requireInt(const nlohmann::json& o, std::string_view k) { return asInt(require(o, k), k); }
inline bool requireBool(const nlohmann::json& o, std::string_view k) { return asBool(require(o, k), k); }
inline std::string requireString(const nlohmann::json& o, std::string_view k) { return asString(require(o, k), k); }
inline Uuid requireUuid(const nlohmann::json& o, std::string_view k) { return asUuid(require(o, k), k); }

template <class Parse>
auto requireEnum(const nlohmann::json& o, std::string_view k, Parse parse)
{
    return asEnum(require(o, k), k, parse);
}

} // namespace lv::json
