/*
 * Turns raw inotify events on a package into one delayed call of the owner's callback. The
 * notifier runs `readEvents` when the descriptor has data; that drains the queue and, if an event
 * counts, `handleEvent` restarts two timers, one for re-opening the watches and a later one for
 * the callback. Without an inotify descriptor no notifier exists and the callback never runs.
 */
#include "project/ProjectWatcher.h"

#include "project/detail/PackageFiles.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace lv {

namespace {

// The two SELF events tell that the watched item itself went away, which is how a replaced package
// shows on its old watches.
constexpr uint32_t folderEvents = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t fileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// In the parent folder only what makes the package's name appear or vanish.
constexpr uint32_t parentEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

} // namespace

ProjectWatcher::ProjectWatcher(std::filesystem::path package, std::function<void()> onChange, Scheduler& scheduler)
    : package_(std::move(package)), onChange_(std::move(onChange)), scheduler_(scheduler)
{
    packageName_ = package_.filename().string();
    // Non-blocking, because `readEvents` reads until nothing is left; a blocking descriptor would
    // halt the event loop at the last read.
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
    }
    arm();
}

ProjectWatcher::~ProjectWatcher()
{
    *alive_ = false;
    delivery_.cancel();
    rearm_.cancel();
    // The notifier goes before the descriptor is closed, so it never listens on a number that is
    // closed or used again.
    notifier_.reset();
    if (inotify_ >= 0) ::close(inotify_);
}

int ProjectWatcher::watchedItemCount() const
{
    int count = 0;
    for (const int watch : itemWatches_) count += watch >= 0 ? 1 : 0;
    return count;
}

void ProjectWatcher::arm()
{
    if (inotify_ < 0) return;
    // A watch stays with the item it was opened on, not with the path, so all three are opened
    // afresh. Each removal queues an IN_IGNORED event, which `readEvents` must skip, or arming
    // would trigger itself.
    for (int& watch : itemWatches_) {
        if (watch >= 0) ::inotify_rm_watch(inotify_, watch);
        watch = -1;
    }
    const std::array<std::pair<std::filesystem::path, uint32_t>, 3> items = {{
        {package_, folderEvents | IN_ONLYDIR},
        {package_ / package::manifestName, fileEvents | IN_DONT_FOLLOW},
        {package_ / package::imagesFolderName, folderEvents | IN_ONLYDIR | IN_DONT_FOLLOW},
    }};
    // A missing item, or one of the wrong kind for its flags, leaves -1 here; `watchedItemCount`
    // leaves it out and `scheduleRearm` tries again.
    for (size_t i = 0; i < items.size(); ++i)
        itemWatches_[i] = ::inotify_add_watch(inotify_, items[i].first.c_str(), items[i].second);
    // Watching the same folder again gives the same watch; a parent folder
    // that was replaced gives a new one, and the old one goes.
    const std::filesystem::path parent = package_.has_parent_path() ? package_.parent_path() : ".";
    const int watch = ::inotify_add_watch(inotify_, parent.c_str(), parentEvents | IN_ONLYDIR);
    if (parentWatch_ >= 0 && watch != parentWatch_) ::inotify_rm_watch(inotify_, parentWatch_);
    parentWatch_ = watch;
}

void ProjectWatcher::readEvents()
{
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        for (ssize_t offset = 0; offset < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // `len` counts the name with its padding: a 16-byte header with `len` 16 moves the
            // offset from 0 to 32.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Tested first: an overflow event carries the watch number -1, which would match a
            // `parentWatch_` of -1. Events were lost, so a change is assumed.
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;
            } else if (event->mask & IN_IGNORED) {
                // A watch went away (re-armed, or its item was deleted and said so already).
            } else if (event->wd == parentWatch_) {
                if (event->len > 0 && packageName_ == event->name) changed = true;
            } else {
                changed = true;
            }
        }
    }
    if (changed) handleEvent();
}

void ProjectWatcher::handleEvent()
{
    scheduleRearm(0);
    delivery_.cancel();
    std::weak_ptr<bool> alive = alive_;
    // Each batch pushes both timers back: batches at 0, 0.05 and 0.1 s re-arm at 0.2 s and notify
    // once at 0.4 s.
    delivery_ = scheduler_.schedule(deliveryDelay, [this, alive] {
        if (alive.expired()) return;
        if (onChange_) onChange_();
    });
}

void ProjectWatcher::scheduleRearm(int attempt)
{
    rearm_.cancel();
    std::weak_ptr<bool> alive = alive_;
    rearm_ = scheduler_.schedule(rearmDelay, [this, alive, attempt] {
        if (alive.expired()) return;
        arm();
        // Attempts run from 0 to 19; after that only a new event starts another round.
        if (watchedItemCount() < 3 && attempt + 1 < rearmAttempts) scheduleRearm(attempt + 1);
    });
}

} // namespace lv
