#pragma once
// Noticing that another program changed the package of an open project, and
// bringing the session in line: notices that change nothing are ignored
// (the package's digest is what the session last loaded, saved or accepted),
// a project without unsaved changes is reloaded silently, one with unsaved
// changes asks "Revert" or "Keep Mine", and while the session is busy or the
// tab is in the background the decision waits. One per project tab, held by
// its controller; main thread.
//
// Saving over the package goes through mayWriteOver first: when the disk no
// longer holds what the session knows, the user is asked before another
// program's change is overwritten.

#include "project/ProjectDigest.h"
#include "project/ProjectWatcher.h"
#include "platform/system/Scheduler.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace lv {

class EditorSession;

class ExternalChanges {
public:
    // What the tab around the session tells; an unset function answers
    // true, true and false.
    struct Tab {
        std::function<bool()> hasWindow;  // questions can be put
        std::function<bool()> isFrontTab; // the tab is the one shown
        std::function<bool()> isManaging; // the workspace is opening or closing tabs
    };

    // Rechecks of a change noticed while busy wait 0.25 s × 2^attempt, the
    // attempt counting up to 7 (32 s).
    static constexpr double firstRecheckDelay = 0.25;
    static constexpr int lastRecheckAttempt = 7;

    explicit ExternalChanges(EditorSession& session, Tab tab = {});
    ~ExternalChanges();
    ExternalChanges(const ExternalChanges&) = delete;
    ExternalChanges& operator=(const ExternalChanges&) = delete;

    const ProjectWatcher* watcher() const { return watcher_.get(); }
    const std::optional<ProjectDigest>& knownDigest() const { return knownDigest_; }
    bool isChecking() const { return checking_; }
    bool isPending() const { return pending_; }
    bool isSaving() const { return saving_; }
    int recheckAttempt() const { return recheckAttempt_; }
    int reloadCount() const { return reloadCount_; }

    // The digest of the package as the session has it now (after an open, a
    // save or a reload); absent when it cannot be computed.
    QCoro::Task<> refreshKnownDigest(std::filesystem::path package);
    // Watches the package (nothing when it is watched already).
    void startWatching(const std::filesystem::path& package);
    // Back to no watcher, no known digest and nothing pending.
    void stopWatching();
    // The save command's mark while it writes: a check meanwhile stops at once.
    void setSaving(bool saving) { saving_ = saving; }

    // The watcher's notice.
    void noticed();
    // The tab came to the front: a decision that waited for it is taken now.
    void tabSelected();
    // The decision loop; one runs at a time.
    QCoro::Task<> check();
    // Reads the package again and makes it the document; true when it did. A
    // failure is told to the user when `reportFailure` (they asked for the
    // version on disk); otherwise it waits quietly for the next notice, as
    // another program may be half-way through writing the package.
    QCoro::Task<bool> reloadFromDisk(std::filesystem::path package, bool reportFailure = false);

    // Before a save writes over `package`: true when it may, that is when the
    // package is not the session's own, or the disk still holds what the
    // session knows, or the user answers "Save Anyway".
    QCoro::Task<bool> mayWriteOver(std::filesystem::path package);

private:
    void startCheck();
    void scheduleRecheck();
    bool ask(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
             size_t fallback);
    std::string projectName() const;

    EditorSession& session_;
    Tab tab_;
    std::unique_ptr<ProjectWatcher> watcher_;
    std::optional<ProjectDigest> knownDigest_;
    bool checking_ = false;
    bool pending_ = false;
    bool saving_ = false;
    ScheduledCall recheck_;
    int recheckAttempt_ = 0;
    int reloadCount_ = 0;
    // Held weakly by every suspended task and delayed call, so that none
    // outlives the tab.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lv
