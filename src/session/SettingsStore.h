#pragma once
// The user's settings that outlive the application (the "tool." switches of
// the views and tools). Features declare what they keep as Settings
// (session/Setting.h) and read and write them through this store.
// While tests run (LV_TESTING in the environment, which every test executable
// sets for itself) the standard store neither reads nor writes, so tests
// start from the built-in values and leave the user's settings alone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lv {

// Typed access to the stored keys (full names, "tool.grid"). A value stored
// with another type reads as nothing.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<bool> readBool(std::string_view key) const = 0;
    virtual std::optional<int64_t> readInt(std::string_view key) const = 0;
    virtual std::optional<std::string> readString(std::string_view key) const = 0;
    virtual void writeBool(std::string_view key, bool value) = 0;
    virtual void writeInt(std::string_view key, int64_t value) = 0;
    virtual void writeString(std::string_view key, std::string_view value) = 0;
};

// True when the process runs under the test runner; computed once.
bool isRunningTests();

// The user's settings; a store that reads nothing and writes nothing while
// tests run.
std::shared_ptr<SettingsStore> standardSettingsStore();
// A settings file of its own (for tests of the stored form).
std::shared_ptr<SettingsStore> settingsFile(const std::string& path);

} // namespace lv
