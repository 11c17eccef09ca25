#pragma once
// The recently used project packages that the File menu lists: the program
// notes every project it opens or saves, most recent first, and the list
// shows those that still exist. It reloads whenever the application becomes
// active, so that packages deleted or moved meanwhile disappear. The noted
// list is kept in the user's settings ("recentProjects"); while tests run the
// standard store neither reads nor writes. Main thread only.

#include "session/Signal.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

namespace lv {

class SettingsStore;

class RecentProjects {
public:
    static constexpr size_t maximumCount = 10;

    // The program's list over the user's settings; reloads when the
    // application becomes active (when it is a GUI application).
    static RecentProjects& shared();

    explicit RecentProjects(std::shared_ptr<SettingsStore> store);

    // The noted packages that exist, most recent first.
    const std::vector<std::filesystem::path>& urls() const { return urls_; }
    // Told when `urls` changes (not when a reload finds the same list).
    Signal changed;

    // Rebuilds `urls` from the noted list.
    void reload();
    // Notes an opened or saved package at the front (once) and reloads.
    void noteProject(const std::filesystem::path& package);
    // Forgets every noted package and reloads.
    void clear();

private:
    std::vector<std::filesystem::path> noted() const;
    void setNoted(const std::vector<std::filesystem::path>& packages);

    std::shared_ptr<SettingsStore> store_;
    std::vector<std::filesystem::path> urls_;
};

} // namespace lv
