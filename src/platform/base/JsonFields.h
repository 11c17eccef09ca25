#pragma once
// Stored forms described once. Each stored type has one table of its fields
// (key, member, kind) that the one reader and the one writer below both walk,
// so the two cannot drift apart. Include only from .cpp files, where the
// tables live: it pulls in nlohmann's full header.
//
//   constexpr auto grainFields = json::table<GrainSettings>("the grain settings",
//       json::field("amount", &GrainSettings::amount),
//       json::field("seed", &GrainSettings::seed));
//   json::decode(value, grainFields);   // Expected<GrainSettings, std::string>
//   json::encode(grain, grainFields);   // Expected<nlohmann::json, std::string>
//
// A field's kind follows from its member's type (double, bool, std::string,
// Uuid, int64_t, uint32_t, std::vector of one of these) unless a codec is
// given: `enumeration(parse)`, `object(table)`, `arrayOf(codec)`,
// `pairOf(&T::x, &T::y)`, `stored(decode)` for a type whose table lives in
// another file, or a codec of the folder's own (a struct with `Value`, `read`
// and `write`). A std::optional member makes its key optional: absent or
// null reads as nothing, and nothing writes no key.
//
// Reading is strict: a missing required key, a wrong type or an unknown
// enumeration string is an error naming the whole way down to the value
// (`"levels" > "ranges"[1] > "gamma" is missing`); keys the table does not
// list are ignored; numbers are kept as stored (ranges are the type's own
// `isValid` business). Writing refuses numbers that are not finite (JSON has
// no spelling for them) with the same kind of path.

#include "platform/base/Expected.h"
#include "platform/base/JsonRead.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace lv::json {

using Json = nlohmann::json;

struct JsonWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void refuse(const Where& where, std::string_view what) { throw JsonWriteError(describe(where, what)); }

// An error raised inside the value at `where`, with the way to it in front:
// `"levels" > "channel" is missing`.
inline std::string nestedMessage(const Where& where, std::string_view inner)
{
    std::string text = where.text();
    text.append(" > ").append(inner);
    return text;
}

// Runs `run` on the value at `where` and puts `where` before any error it raises.
template <class Run>
auto within(const Where& where, Run&& run) -> decltype(run())
{
    try {
        return run();
    } catch (const JsonReadError& e) {
        throw JsonReadError(nestedMessage(where, e.what()));
    } catch (const JsonWriteError& e) {
        throw JsonWriteError(nestedMessage(where, e.what()));
    }
}

// ---- codecs: how a value of one kind is read and written ----

struct NumberCodec {
    using Value = double;
    double read(const Json& value, const Where& where) const { return asDouble(value, where); }
    Json write(double value, const Where& where) const
    {
        if (!std::isfinite(value)) refuse(where, "is not a finite number");
        return value;
    }
};

struct BoolCodec {
    using Value = bool;
    bool read(const Json& value, const Where& where) const { return asBool(value, where); }
    Json write(bool value, const Where&) const { return value; }
};

struct StringCodec {
    using Value = std::string;
    std::string read(const Json& value, const Where& where) const { return asString(value, where); }
    Json write(const std::string& value, const Where&) const { return value; }
};

// Upper-case text.
struct UuidCodec {
    using Value = Uuid;
    Uuid read(const Json& value, const Where& where) const { return asUuid(value, where); }
    Json write(const Uuid& value, const Where&) const { return value.toString(); }
};

struct Int64Codec {
    using Value = int64_t;
    int64_t read(const Json& value, const Where& where) const { return asInt(value, where); }
    Json write(int64_t value, const Where&) const { return value; }
};

struct UInt32Codec {
    using Value = uint32_t;
    uint32_t read(const Json& value, const Where& where) const { return asUInt32(value, where); }
    Json write(uint32_t value, const Where&) const { return value; }
};

// An enumeration stored by its raw string; `rawValue(E)` is found next to E.
template <class E>
struct EnumCodec {
    using Value = E;
    std::optional<E> (*parse)(std::string_view);

    E read(const Json& value, const Where& where) const { return asEnum(value, where, parse); }
    Json write(E value, const Where&) const { return std::string(rawValue(value)); }
};

template <class E>
constexpr EnumCodec<E> enumeration(std::optional<E> (*parse)(std::string_view))
{
    return {parse};
}

// Two numbers stored as the array [first, second]: a point or a size.
template <class T>
struct PairCodec {
    using Value = T;
    double T::*first;
    double T::*second;

    T read(const Json& value, const Where& where) const
    {
        if (!value.is_array() || value.size() != 2) fail(where, "is not an array of two numbers");
        T pair{};
        pair.*first = NumberCodec{}.read(value[0], where);
        pair.*second = NumberCodec{}.read(value[1], where);
        return pair;
    }
    Json write(const T& pair, const Where& where) const
    {
        return Json::array({NumberCodec{}.write(pair.*first, where), NumberCodec{}.write(pair.*second, where)});
    }
};

template <class T>
constexpr PairCodec<T> pairOf(double T::*first, double T::*second)
{
    return {first, second};
}

// A JSON array of values of one kind.
template <class Element>
struct ArrayCodec {
    using Value = std::vector<typename Element::Value>;
    Element element;

    Value read(const Json& value, const Where& where) const
    {
        if (!value.is_array()) fail(where, "is not an array");
        Value out;
        out.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) out.push_back(element.read(value[i], Where(where, i)));
        return out;
    }
    Json write(const Value& values, const Where& where) const
    {
        Json out = Json::array();
        for (size_t i = 0; i < values.size(); ++i) out.push_back(element.write(values[i], Where(where, i)));
        return out;
    }
};

template <class Element>
constexpr ArrayCodec<Element> arrayOf(Element element)
{
    return {element};
}

// A type stored through its own public functions, for a table in another
// file: `decode` reads it, `toJson(const T&)` (found next to T) writes it.
template <class T>
struct StoredCodec {
    using Value = T;
    Expected<T, std::string> (*decode)(const Json&);

    T read(const Json& value, const Where& where) const
    {
        if (!value.is_object()) fail(where, "is not an object");
        auto decoded = decode(value);
        if (!decoded) throw JsonReadError(nestedMessage(where, decoded.error()));
        return std::move(*decoded);
    }
    Json write(const T& value, const Where& where) const
    {
        auto encoded = toJson(value);
        if (!encoded) throw JsonWriteError(nestedMessage(where, encoded.error()));
        return std::move(*encoded);
    }
};

template <class T>
constexpr StoredCodec<T> stored(Expected<T, std::string> (*decode)(const nlohmann::json&))
{
    return {decode};
}

// ---- fields and tables ----

template <class T>
struct OptionalTraits : std::false_type {
    using Inner = T;
};
template <class T>
struct OptionalTraits<std::optional<T>> : std::true_type {
    using Inner = T;
};

template <class T>
struct VectorTraits : std::false_type {};
template <class T>
struct VectorTraits<std::vector<T>> : std::true_type {
    using Element = T;
};

template <class T>
inline constexpr bool noDefaultCodec = false;

// The codec a member of type T gets when the field names none.
template <class T>
constexpr auto defaultCodec()
{
    if constexpr (std::is_same_v<T, double>) return NumberCodec{};
    else if constexpr (std::is_same_v<T, bool>) return BoolCodec{};
    else if constexpr (std::is_same_v<T, std::string>) return StringCodec{};
    else if constexpr (std::is_same_v<T, Uuid>) return UuidCodec{};
    else if constexpr (std::is_same_v<T, int64_t>) return Int64Codec{};
    else if constexpr (std::is_same_v<T, uint32_t>) return UInt32Codec{};
    else if constexpr (VectorTraits<T>::value) return arrayOf(defaultCodec<typename VectorTraits<T>::Element>());
    else static_assert(noDefaultCodec<T>, "this member's kind needs a codec in its field");
}

template <class Owner, class Member, class Codec>
struct Field {
    static constexpr bool optional = OptionalTraits<Member>::value;
    static_assert(std::is_same_v<typename Codec::Value, typename OptionalTraits<Member>::Inner>,
                  "the codec reads and writes another type than the member holds");

    std::string_view key;
    Member Owner::*member;
    Codec codec;

    void read(const Json& from, Owner& value) const
    {
        const Where where(key);
        const auto it = from.find(key);
        if constexpr (optional) {
            if (it == from.end() || it->is_null()) {
                value.*member = std::nullopt;
                return;
            }
        } else {
            if (it == from.end()) fail(where, "is missing");
        }
        value.*member = codec.read(*it, where);
    }

    void write(const Owner& value, Json& into) const
    {
        const Member& held = value.*member;
        if constexpr (optional) {
            if (held) into[std::string(key)] = codec.write(*held, Where(key));
        } else {
            into[std::string(key)] = codec.write(held, Where(key));
        }
    }
};

template <class Owner, class Member>
constexpr auto field(std::string_view key, Member Owner::*member)
{
    using Codec = decltype(defaultCodec<typename OptionalTraits<Member>::Inner>());
    return Field<Owner, Member, Codec>{key, member, Codec{}};
}

template <class Owner, class Member, class Codec>
constexpr auto field(std::string_view key, Member Owner::*member, Codec codec)
{
    return Field<Owner, Member, Codec>{key, member, codec};
}

// The fields of one stored object type. `what` names a value of the type in
// the error for something that is not an object ("the grain settings").
// Fields may belong to a base of Owner.
template <class Owner, class... Fields>
struct Table {
    std::string_view what;
    std::tuple<Fields...> fields;
};

template <class Owner, class... Fields>
constexpr Table<Owner, Fields...> table(std::string_view what, Fields... fields)
{
    return {what, {fields...}};
}

// Reads an object of type T (Owner or a type derived from it); throws JsonReadError.
template <class T, class Owner, class... Fields>
T readObject(const Json& from, const Table<Owner, Fields...>& fields)
{
    static_assert(std::is_base_of_v<Owner, T>);
    requireObject(from, fields.what);
    T value{};
    std::apply([&](const auto&... field) { (field.read(from, value), ...); }, fields.fields);
    return value;
}

// Writes every field of T (Owner or a type derived from it); throws JsonWriteError.
template <class T, class Owner, class... Fields>
Json writeObject(const T& value, const Table<Owner, Fields...>& fields)
{
    static_assert(std::is_base_of_v<Owner, T>);
    Json into = Json::object();
    std::apply([&](const auto&... field) { (field.write(value, into), ...); }, fields.fields);
    return into;
}

// A nested object whose table is at hand.
template <class T, class TableType>
struct ObjectCodec {
    using Value = T;
    const TableType* table;

    T read(const Json& value, const Where& where) const
    {
        if (!value.is_object()) fail(where, "is not an object");
        return within(where, [&] { return readObject<T>(value, *table); });
    }
    Json write(const T& value, const Where& where) const
    {
        return within(where, [&] { return writeObject(value, *table); });
    }
};

// A nested object read as T: the table's owner, or a type derived from it
// that the table describes whole.
template <class T = void, class Owner, class... Fields>
constexpr auto object(const Table<Owner, Fields...>& table)
{
    using Value = std::conditional_t<std::is_void_v<T>, Owner, T>;
    return ObjectCodec<Value, Table<Owner, Fields...>>{&table};
}

// ---- at the module border: errors become values ----

template <class T = void, class Owner, class... Fields>
auto decode(const Json& value, const Table<Owner, Fields...>& table)
    -> Expected<std::conditional_t<std::is_void_v<T>, Owner, T>, std::string>
{
    try {
        return readObject<std::conditional_t<std::is_void_v<T>, Owner, T>>(value, table);
    } catch (const JsonReadError& e) {
        return unexpected(std::string(e.what()));
    }
}

template <class T, class Owner, class... Fields>
Expected<Json, std::string> encode(const T& value, const Table<Owner, Fields...>& table)
{
    try {
        return writeObject(value, table);
    } catch (const JsonWriteError& e) {
        return unexpected(std::string(e.what()));
    }
}

} // namespace lv::json
