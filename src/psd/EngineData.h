#pragma once
// The text engine data of type layers: a PostScript-like notation of
// dictionaries, arrays, strings, numbers and names. Parsing never fails
// loudly: what it cannot parse gives nothing. Nesting and the number of values
// are bounded so that a hostile block can neither exhaust the stack nor make
// the parser allocate far beyond the block's size.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace lv::psd {

struct Engine;
using EngineDict = std::map<std::string, Engine>;
using EngineArray = std::vector<Engine>;

struct Engine {
    // number, bool, string, dict, array
    std::variant<double, bool, std::string, EngineDict, EngineArray> value;

    const double* number() const { return std::get_if<double>(&value); }
    const bool* boolean() const { return std::get_if<bool>(&value); }
    const std::string* string() const { return std::get_if<std::string>(&value); }
    const EngineDict* dict() const { return std::get_if<EngineDict>(&value); }
    const EngineArray* array() const { return std::get_if<EngineArray>(&value); }

    // The value reached by following keys through nested dictionaries.
    const Engine* valueAtPath(std::initializer_list<const char*> path) const;

    friend bool operator==(const Engine&, const Engine&) = default;
};

inline constexpr int maxEngineDepth = 64;
inline constexpr int64_t maxEngineValues = 1'000'000;

// The block's top dictionary, or nothing.
std::optional<Engine> parseEngineData(std::span<const uint8_t> block);
// Text of a string's bytes: UTF-16 big-endian after a FE FF mark, else ISO Latin 1.
std::string decodeEngineText(std::span<const uint8_t> bytes);

} // namespace lv::psd
