#pragma once
// A persisted setting, declared once by the feature that keeps it: its key,
// its type and its default. The feature's state starts from read(), its
// setter stores with write(), and nothing else spells the key or the default.
//
//     inline constexpr Setting<bool> showsGrid{"tool.grid", false};
//
// A key that is unset, or holds a value of another type or text the type
// does not know, reads as the default. A value kept under several keys (the
// layout grid) is declared as a group of Settings whose read() also
// normalises what it read.

#include "session/SettingsStore.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace lv {

// How a type is kept in the store; specialised for each stored type (here
// for Booleans, integers and doubles, by the features for their own types).
template <class T>
struct SettingCodec;

template <>
struct SettingCodec<bool> {
    static std::optional<bool> read(const SettingsStore& store, std::string_view key) { return store.readBool(key); }
    static void write(SettingsStore& store, std::string_view key, bool value) { store.writeBool(key, value); }
};

template <>
struct SettingCodec<int64_t> {
    static std::optional<int64_t> read(const SettingsStore& store, std::string_view key) { return store.readInt(key); }
    static void write(SettingsStore& store, std::string_view key, int64_t value) { store.writeInt(key, value); }
};

// Numbers with a fraction are kept as text in the C locale's form; a text
// that is not a whole finite number reads as nothing.
template <>
struct SettingCodec<double> {
    static std::optional<double> read(const SettingsStore& store, std::string_view key);
    static void write(SettingsStore& store, std::string_view key, double value);
};

template <class T>
struct Setting {
    std::string_view key;
    T defaultValue;

    T read(const SettingsStore& store) const { return SettingCodec<T>::read(store, key).value_or(defaultValue); }
    void write(SettingsStore& store, const T& value) const { SettingCodec<T>::write(store, key, value); }
};

} // namespace lv
