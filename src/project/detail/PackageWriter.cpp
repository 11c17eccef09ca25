#include "project/detail/PackageWriter.h"

#include "platform/base/Uuid.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace lv::package {

namespace {

std::atomic<bool> nameExchangeAllowed{true};

Unexpected<ProjectError> writeError(int error, const std::string& item)
{
    return unexpected(ProjectError::file(std::error_code(error, std::generic_category()), item, true));
}

// Hidden names beside a package carry a hash of its name, so that they stay
// short whatever the name and each package finds only its own.
std::string nameKey(const std::string& name)
{
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string draftPrefix(const std::string& name) { return ".lith-saving-" + nameKey(name) + "-"; }
std::string asidePrefix(const std::string& name) { return ".lith-replaced-" + nameKey(name) + "-"; }
std::string uniqueSuffix() { return Uuid::random().toString().substr(0, 8); }

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

std::vector<std::string> entryNames(int folderFd)
{
    std::vector<std::string> names;
    const int fd = ::dup(folderFd);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool isPackageFolder(int parentFd, const std::string& name)
{
    UniqueFd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid()) return false;
    struct stat st {};
    return ::fstatat(fd.get(), manifestName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

bool syncFolder(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

// Written files and made folders held open for their flush, at most: beyond
// it the batch is flushed early, so a package of thousands of layers does not
// run out of descriptors.
constexpr size_t maxPendingFlushes = 256;

// A removed file's blocks are freed when its last descriptor closes, which
// some file systems make slow: one that discards freed blocks on the device at
// once waits for the device (about a millisecond per megabyte on a virtual
// disk we measured). So the larger files of a removed folder are opened before
// their names go and closed afterwards on a thread of their own: the names are
// gone when the removal returns, the blocks a moment later, or when the
// process ends. Small files cost little to free and go the plain way; at most
// `maxFilesClosedLater` files of one removal are held open.
constexpr off_t minBytesClosedLater = off_t(256) << 10;
constexpr size_t maxFilesClosedLater = 128;

bool removeTreeAt(int parentFd, const std::string& name, int depth, std::vector<UniqueFd>& closeLater)
{
    if (depth > 64) return false;
    UniqueFd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid()) return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT;
    bool removed = true;
    for (const std::string& entry : entryNames(fd.get())) {
        struct stat st {};
        if (::fstatat(fd.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            removed = removeTreeAt(fd.get(), entry, depth + 1, closeLater) && removed;
            continue;
        }
        UniqueFd held;
        if (S_ISREG(st.st_mode) && st.st_size >= minBytesClosedLater && closeLater.size() < closeLater.capacity())
            held = UniqueFd(::openat(fd.get(), entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (::unlinkat(fd.get(), entry.c_str(), 0) != 0) {
            if (errno != ENOENT) removed = false;
        } else if (held.isValid()) {
            closeLater.push_back(std::move(held));
        }
    }
    fd = UniqueFd();
    return (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && removed;
}

// Drafts that no save holds any more, and old packages moved aside once the
// package is back at its name.
void removeLeftovers(int parentFd, const std::string& name, bool packageExists)
{
    const std::string drafts = draftPrefix(name), asides = asidePrefix(name);
    for (const std::string& entry : entryNames(parentFd)) {
        if (startsWith(entry, drafts)) {
            UniqueFd fd(::openat(parentFd, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (fd.isValid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) removeTree(parentFd, entry);
        } else if (packageExists && startsWith(entry, asides)) {
            removeTree(parentFd, entry);
        }
    }
}

} // namespace

bool removeTree(int parentFd, const std::string& name)
{
    // Room for the files held open, made first: removing never fails for want
    // of memory (without it, every file goes the plain way).
    std::vector<UniqueFd> closeLater;
    try {
        closeLater.reserve(maxFilesClosedLater);
    } catch (const std::bad_alloc&) {
    }
    const bool removed = removeTreeAt(parentFd, name, 0, closeLater);
    if (!closeLater.empty()) {
        try {
            std::thread([files = std::move(closeLater)]() mutable { files.clear(); }).detach();
        } catch (const std::system_error&) {
            // No thread: the files are closed here instead.
        }
    }
    return removed;
}

Expected<void, ProjectError> PendingFlushes::add(UniqueFd fd, std::string item, bool folder)
{
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(fd), std::move(item), folder});
    if (entries_.size() >= maxPendingFlushes) return flushLocked();
    return {};
}

Expected<void, ProjectError> PendingFlushes::flushAll()
{
    std::lock_guard lock(mutex_);
    return flushLocked();
}

Expected<void, ProjectError> PendingFlushes::flushLocked()
{
    // Files first (their data and size), then the folders that name them.
    // The held entries are dropped either way: a failed flush fails the save.
    std::vector<Entry> entries = std::move(entries_);
    entries_.clear();
    for (const bool folders : {false, true})
        for (const Entry& entry : entries) {
            if (entry.folder != folders) continue;
            const bool flushed = folders ? syncFolder(entry.fd.get()) : ::fdatasync(entry.fd.get()) == 0;
            if (!flushed) return writeError(errno, entry.item);
        }
    return {};
}

void setNameExchangeAllowed(bool allowed) { nameExchangeAllowed = allowed; }

Expected<PackageDraft, ProjectError> PackageDraft::begin(const std::filesystem::path& target)
{
    PackageDraft draft;
    draft.target_ = target;
    draft.targetName_ = target.filename().string();
    const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : ".";
    if (draft.targetName_.empty() || draft.targetName_ == "." || draft.targetName_ == "..")
        return writeError(EINVAL, target.string());
    draft.parent_ = UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!draft.parent_.isValid()) return writeError(errno, parent.filename().string());

    struct stat st {};
    if (::fstatat(draft.parent_.get(), draft.targetName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISDIR(st.st_mode) || !isPackageFolder(draft.parent_.get(), draft.targetName_)) {
            ProjectError error = ProjectError::of(ProjectError::Code::occupied);
            error.item = draft.targetName_;
            return unexpected(std::move(error));
        }
        draft.replacesExisting_ = true;
    } else if (errno != ENOENT) {
        return writeError(errno, draft.targetName_);
    }
    removeLeftovers(draft.parent_.get(), draft.targetName_, draft.replacesExisting_);

    draft.draftName_ = draftPrefix(draft.targetName_) + uniqueSuffix();
    if (::mkdirat(draft.parent_.get(), draft.draftName_.c_str(), 0755) != 0) return writeError(errno, draft.targetName_);
    draft.root_ = UniqueFd(::openat(draft.parent_.get(), draft.draftName_.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!draft.root_.isValid() || ::flock(draft.root_.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::unlinkat(draft.parent_.get(), draft.draftName_.c_str(), AT_REMOVEDIR);
        draft.draftName_.clear();
        return writeError(error, draft.targetName_);
    }
    auto images = draft.makeFolder(imagesFolderName);
    if (!images) return unexpected(images.error());
    draft.images_ = std::move(*images);
    return draft;
}

PackageDraft::~PackageDraft()
{
    if (!committed_ && parent_.isValid() && !draftName_.empty()) removeTree(parent_.get(), draftName_);
}

Expected<UniqueFd, ProjectError> PackageDraft::makeFolder(const std::string& name) const
{
    if (::mkdirat(root_.get(), name.c_str(), 0755) != 0) return writeError(errno, targetName_);
    UniqueFd fd(::openat(root_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid()) return writeError(errno, targetName_);
    UniqueFd held(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!held.isValid()) return writeError(errno, targetName_);
    LV_TRY(pending_->add(std::move(held), targetName_, true));
    return fd;
}

Expected<PackageDraft::NewFile, ProjectError> PackageDraft::createFile(int folderFd, const std::string& name,
                                                                      const std::string& item) const
{
    UniqueFd fd(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.isValid()) return writeError(errno, item);
    return NewFile(std::move(fd), item, pending_.get());
}

bool PackageDraft::NewFile::write(std::span<const uint8_t> bytes)
{
    if (error_) return false;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

Expected<void, ProjectError> PackageDraft::NewFile::finish()
{
    if (error_) return writeError(error_, item_);
    // Only starts the writing out; the flush waits for it with the others.
    ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    return pending_->add(std::move(fd_), item_, false);
}

Expected<void, ProjectError> PackageDraft::writeFile(int folderFd, const std::string& name,
                                                     std::span<const uint8_t> bytes, const std::string& item) const
{
    auto file = LV_TRY(createFile(folderFd, name, item));
    file.write(bytes);
    return file.finish();
}

Expected<void, ProjectError> PackageDraft::commit()
{
    LV_TRY(pending_->flushAll());
    if (!syncFolder(root_.get())) return writeError(errno, targetName_);
    const int parent = parent_.get();
    const char* draft = draftName_.c_str();
    const char* target = targetName_.c_str();
    if (!replacesExisting_) {
        if (::renameat2(parent, draft, parent, target, RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS) return writeError(errno, targetName_);
            // No exclusive rename here: check and rename.
            struct stat st {};
            if (::fstatat(parent, target, &st, AT_SYMLINK_NOFOLLOW) == 0) return writeError(EEXIST, targetName_);
            if (::renameat(parent, draft, parent, target) != 0) return writeError(errno, targetName_);
        }
        committed_ = true;
        syncFolder(parent);
        return {};
    }
    if (nameExchangeAllowed) {
        if (::renameat2(parent, draft, parent, target, RENAME_EXCHANGE) == 0) {
            committed_ = true;
            syncFolder(parent);
            // The draft's name now holds the old package.
            removeTree(parent, draftName_);
            return {};
        }
        if (errno != EINVAL && errno != ENOSYS) return writeError(errno, targetName_);
    }
    // The file system cannot exchange names: move the old package aside under a
    // name that a later open or save recognises, then move the new one in.
    const std::string aside = asidePrefix(targetName_) + uniqueSuffix();
    if (::renameat(parent, target, parent, aside.c_str()) != 0) return writeError(errno, targetName_);
    if (::renameat(parent, draft, parent, target) != 0) {
        const int error = errno;
        ::renameat(parent, aside.c_str(), parent, target);
        syncFolder(parent);
        return writeError(error, targetName_);
    }
    committed_ = true;
    syncFolder(parent);
    removeTree(parent, aside);
    return {};
}

void recoverInterruptedSave(const std::filesystem::path& target)
{
    const std::string name = target.filename().string();
    const std::filesystem::path parentPath = target.has_parent_path() ? target.parent_path() : ".";
    UniqueFd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid() || name.empty()) return;
    struct stat st {};
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return;
    const std::string prefix = asidePrefix(name);
    for (const std::string& entry : entryNames(parent.get())) {
        if (startsWith(entry, prefix) && isPackageFolder(parent.get(), entry)) {
            if (::renameat2(parent.get(), entry.c_str(), parent.get(), name.c_str(), RENAME_NOREPLACE) == 0) {
                syncFolder(parent.get());
                return;
            }
        }
    }
}

} // namespace lv::package
