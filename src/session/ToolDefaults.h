#pragma once
// The view and tool switches that outlive the application, stored in the
// user's settings under "tool." keys. A session reads them once when it is
// created and writes a field's keys after every assignment of that field.
// While tests run (LV_TESTING in the environment, which every test executable
// sets for itself) the standard store neither reads nor writes, so tests start from the built-in values and leave the
// user's settings alone.

#include "session/LayoutGrid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lv {

// Typed access to the stored keys (full names, "tool.grid"). A value stored
// with another type reads as nothing.
class ToolDefaultsStore {
public:
    virtual ~ToolDefaultsStore() = default;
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
std::shared_ptr<ToolDefaultsStore> standardToolDefaults();
// A settings file of its own (for tests of the stored form).
std::shared_ptr<ToolDefaultsStore> toolDefaultsFile(const std::string& path);

// Readers of one "tool." key by its name; the default when the key is unset
// or holds another type.
bool storedToolBool(const ToolDefaultsStore& store, std::string_view name, bool fallback);
int64_t storedToolInt(const ToolDefaultsStore& store, std::string_view name, int64_t fallback);
std::string storedToolString(const ToolDefaultsStore& store, std::string_view name, std::string_view fallback);

// Every persisted switch, as a new session starts with it.
struct ToolDefaults {
    bool transformAutoSelect = false;
    bool showsTransformControls = true;
    bool showsPixelGrid = true;
    bool showsGrid = false;
    LayoutGrid layoutGrid;
    GridAppearance gridAppearance;
    bool showsGuides = true;
    bool showsRulers = false;
    bool snapEnabled = true;
    bool snapToGuides = true;
    bool snapToGrid = false;
    bool snapToLayers = true;
    bool snapToDocumentBounds = true;
    bool locksGuides = false;

    friend bool operator==(const ToolDefaults&, const ToolDefaults&) = default;
};

// Reads every key in order and normalises what it read.
ToolDefaults readToolDefaults(const ToolDefaultsStore& store);

// The writers of the grid's keys (both layout keys, all four appearance keys).
void writeLayoutGrid(ToolDefaultsStore& store, const LayoutGrid& grid);
void writeGridAppearance(ToolDefaultsStore& store, const GridAppearance& appearance);

} // namespace lv
