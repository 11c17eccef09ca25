#include "project/ExternalChanges.h"

#include "platform/system/Await.h"
#include "platform/system/SerialWorker.h"
#include "project/ProjectFileState.h"
#include "project/ProjectSnapshots.h"
#include "project/ProjectStore.h"
#include "session/Alerts.h"
#include "session/EditorSession.h"
#include "transform/TransformState.h"

#include <algorithm>

namespace lv {

namespace {

// Digests are computed away from the store's worker, so that they never
// wait behind a save.
SerialWorker& digestWorker()
{
    static SerialWorker worker("ProjectDigest");
    return worker;
}

auto digestOf(std::filesystem::path package)
{
    return runOn(digestWorker(), [package = std::move(package)]() -> std::optional<ProjectDigest> {
        auto digest = ProjectDigest::compute(package);
        if (!digest) return std::nullopt;
        return *digest;
    });
}

} // namespace

ExternalChanges::ExternalChanges(EditorSession& session, Tab tab) : session_(session), tab_(std::move(tab)) {}

ExternalChanges::~ExternalChanges()
{
    *alive_ = false;
    recheck_.cancel();
}

std::string ExternalChanges::projectName() const
{
    const auto& url = projectFileState(session_).projectURL.get();
    return url ? url->filename().string() : "Untitled";
}

bool ExternalChanges::ask(const std::string& title, const std::string& message,
                          const std::vector<std::string>& buttons, size_t fallback)
{
    const auto presenter = session_.services.alerts;
    const size_t answer = presenter ? presenter->present(Alert{title, message, buttons}) : fallback;
    return answer == 0;
}

// What is awaited and what it gives are named variables: GCC 12 mishandles
// temporaries with destructors inside a co_await expression.

QCoro::Task<> ExternalChanges::refreshKnownDigest(std::filesystem::path package)
{
    const std::weak_ptr<bool> alive = alive_;
    auto computing = digestOf(std::move(package));
    const std::optional<ProjectDigest> digest = co_await computing;
    if (alive.expired()) co_return;
    knownDigest_ = digest;
}

void ExternalChanges::startWatching(const std::filesystem::path& package)
{
    if (watcher_ && watcher_->package() == package) return;
    const std::weak_ptr<bool> alive = alive_;
    watcher_ = std::make_unique<ProjectWatcher>(
        package,
        [this, alive] {
            if (!alive.expired()) noticed();
        },
        session_.scheduler());
}

void ExternalChanges::stopWatching()
{
    watcher_.reset();
    knownDigest_.reset();
    recheck_.cancel();
    pending_ = false;
}

void ExternalChanges::noticed()
{
    pending_ = true;
    if (!checking_) startCheck();
}

void ExternalChanges::tabSelected()
{
    if (pending_ && !checking_) startCheck();
}

void ExternalChanges::startCheck()
{
    // Runs on by itself: QCoro lets a task finish after its handle is dropped.
    [[maybe_unused]] QCoro::Task<> running = check();
}

void ExternalChanges::scheduleRecheck()
{
    pending_ = true;
    recheck_.cancel();
    const int attempt = recheckAttempt_;
    recheckAttempt_ = std::min(attempt + 1, lastRecheckAttempt);
    const std::weak_ptr<bool> alive = alive_;
    recheck_ = session_.scheduler().schedule(firstRecheckDelay * double(1 << attempt), [this, alive] {
        if (alive.expired()) return;
        pending_ = true;
        if (!checking_) startCheck();
    });
}

QCoro::Task<> ExternalChanges::check()
{
    const std::weak_ptr<bool> alive = alive_;
    checking_ = true;
    while (pending_) {
        pending_ = false;
        const auto url = projectFileState(session_).projectURL.get();
        if (!url || !session_.document() || saving_) break;
        auto computing = digestOf(*url);
        const std::optional<ProjectDigest> digest = co_await computing;
        if (alive.expired()) co_return;
        if (!digest || (knownDigest_ && *digest == *knownDigest_)) continue;

        const bool managing = tab_.isManaging && tab_.isManaging();
        if (!session_.isIdle() || transformState(session_).transformEdit.get() || managing) {
            scheduleRecheck();
            break;
        }
        // Found idle: a later change is rechecked soon again, not after the
        // longest wait the busy period built up.
        recheckAttempt_ = 0;
        if (session_.history().hasUnsavedChanges()) {
            const bool canAsk = (!tab_.hasWindow || tab_.hasWindow()) && (!tab_.isFrontTab || tab_.isFrontTab());
            if (!canAsk || !session_.services.alerts) {
                pending_ = true;
                break;
            }
            const bool revert = ask("\u201C" + projectName() + "\u201D was changed on disk.",
                                    "Another app changed this project. You can revert to the version on disk, "
                                    "losing your unsaved changes, or keep what you have.",
                                    {"Revert", "Keep Mine"}, 1);
            if (alive.expired()) co_return;
            if (!revert) {
                knownDigest_ = digest;
                continue;
            }
            QCoro::Task<bool> reloading = reloadFromDisk(*url, true);
            const bool reloaded = co_await reloading;
            if (alive.expired()) co_return;
            if (!reloaded) {
                // The user asked for the version on disk and did not get it:
                // the change stays undecided until the next notice.
                pending_ = true;
                break;
            }
            continue;
        }
        QCoro::Task<bool> reloading = reloadFromDisk(*url);
        co_await reloading;
        if (alive.expired()) co_return;
    }
    checking_ = false;
}

QCoro::Task<bool> ExternalChanges::reloadFromDisk(std::filesystem::path package, bool reportFailure)
{
    const std::weak_ptr<bool> alive = alive_;
    recheckAttempt_ = 0;
    session_.setIsProjectBusy(true);
    auto loading = runOn(ProjectStore::worker(), [package] { return ProjectStore::load(package); });
    auto loaded = co_await loading;
    if (alive.expired()) co_return false;
    bool reloaded = false;
    if (!loaded) {
        if (reportFailure) ask("Couldn\u2019t open the project", loaded.error().message(), {"OK"}, 0);
    } else if (projectFileState(session_).projectURL.get() == package && session_.document()) {
        reloadProject(session_, *loaded);
        QCoro::Task<> refreshing = refreshKnownDigest(package);
        co_await refreshing;
        if (alive.expired()) co_return false;
        ++reloadCount_;
        reloaded = true;
    }
    session_.setIsProjectBusy(false);
    co_return reloaded;
}

QCoro::Task<bool> ExternalChanges::mayWriteOver(std::filesystem::path package)
{
    const std::weak_ptr<bool> alive = alive_;
    if (projectFileState(session_).projectURL.get() != package) co_return true;
    std::error_code error;
    if (!std::filesystem::exists(package, error)) co_return true;
    auto computing = digestOf(package);
    const std::optional<ProjectDigest> digest = co_await computing;
    if (alive.expired()) co_return false;
    if (digest && knownDigest_ && *digest == *knownDigest_) co_return true;
    const bool overwrite = ask("\u201C" + projectName() + "\u201D was changed on disk.",
                               "Another app changed this project after you opened it. Saving replaces its changes "
                               "with yours.",
                               {"Save Anyway", "Cancel"}, 1);
    if (alive.expired()) co_return false;
    co_return overwrite;
}

} // namespace lv
