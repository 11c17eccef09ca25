#pragma once
// Tells its owner, on the main thread, that something in an open package may
// have changed on disk; whether it really did is the digest's business. It
// watches the package folder, its "manifest.json" and its "images" folder
// (inotify, read through the event loop), coalesces a burst of events into
// one notice 0.3 s after the burst's last event, and re-opens its watches
// 0.1 s after each burst, retrying every 0.1 s up to 20 times while one of
// the three is missing. Since a package replaced whole (as every save does)
// leaves the old watches on deleted items, it also watches the parent folder
// for the package's name: when the package reappears, however long that
// took, the watches are opened again.

#include "platform/system/Scheduler.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace lv {

class ProjectWatcher {
public:
    static constexpr double rearmDelay = 0.1;
    static constexpr double deliveryDelay = 0.3;
    static constexpr int rearmAttempts = 20;

    // Arms at once. Main thread; needs the application's event loop.
    ProjectWatcher(std::filesystem::path package, std::function<void()> onChange,
                   Scheduler& scheduler = systemScheduler());
    // Closes every watch; a pending notice never arrives.
    ~ProjectWatcher();
    ProjectWatcher(const ProjectWatcher&) = delete;
    ProjectWatcher& operator=(const ProjectWatcher&) = delete;

    const std::filesystem::path& package() const { return package_; }
    // How many of the three items are watched now.
    int watchedItemCount() const;

private:
    void arm();
    void readEvents();
    void handleEvent();
    void scheduleRearm(int attempt);

    std::filesystem::path package_;
    std::string packageName_;
    std::function<void()> onChange_;
    Scheduler& scheduler_;
    int inotify_ = -1;
    int itemWatches_[3] = {-1, -1, -1};
    int parentWatch_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    ScheduledCall delivery_;
    ScheduledCall rearm_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lv
