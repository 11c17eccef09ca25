#pragma once
// Replacing a package whole, so that a crash at any moment leaves either the
// old package or the new one, complete, at its name. The new package is built
// in a hidden sibling folder (same file system), its files and folders are
// flushed to disk, and then it takes the package's place in one step: an
// exchange of the two names where the file system offers it (the old package
// is then removed), a plain rename when there was no package, and otherwise a
// rename of the old one aside first, undone if the second rename fails.
// The old folder is never written into, and a folder without "manifest.json"
// (perhaps the user's own) or a link is never replaced.
//
// While a save builds its folder it holds a lock on it; hidden folders that
// nobody holds are left over from an interrupted save and are removed.

#include "model/ProjectError.h"
#include "platform/base/Expected.h"
#include "project/detail/PackageFiles.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace lv::package {

// Files and folders of a draft whose flush to disk is still owed. A file's
// writing only starts its flush; the draft waits for them all together before
// it commits (one wait for the disk instead of one per file), and sooner when
// so many are held open that descriptors could run short.
class PendingFlushes {
public:
    // Takes a written file (or a made folder); on a failed flush of an earlier
    // batch, that error.
    Expected<void, ProjectError> add(UniqueFd fd, std::string item, bool folder);
    // Flushes everything held, files first, then folders.
    Expected<void, ProjectError> flushAll();

private:
    struct Entry {
        UniqueFd fd;
        std::string item;
        bool folder = false;
    };
    Expected<void, ProjectError> flushLocked();
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

class PackageDraft {
public:
    // Checks what is at `target`, clears leftovers of interrupted saves beside
    // it and makes the hidden folder with its "images" folder.
    static Expected<PackageDraft, ProjectError> begin(const std::filesystem::path& target);
    PackageDraft(PackageDraft&&) noexcept = default;
    PackageDraft& operator=(PackageDraft&&) noexcept = default;
    // An uncommitted draft removes its folder.
    ~PackageDraft();

    int rootFd() const { return root_.get(); }
    int imagesFd() const { return images_.get(); }
    // A new file being written piece by piece.
    class NewFile {
    public:
        // False (keeping the error) when the bytes could not be written.
        bool write(std::span<const uint8_t> bytes);
        // Ends the writing and starts the file's flush to disk, which the
        // draft waits for before it commits; the first error of its writing,
        // if any.
        Expected<void, ProjectError> finish();

    private:
        friend class PackageDraft;
        NewFile(UniqueFd fd, std::string item, PendingFlushes* pending)
            : fd_(std::move(fd)), item_(std::move(item)), pending_(pending)
        {
        }
        UniqueFd fd_;
        std::string item_;
        PendingFlushes* pending_ = nullptr;
        int error_ = 0;
    };
    // Creates a new file in `folderFd`; `item` names it in errors.
    Expected<NewFile, ProjectError> createFile(int folderFd, const std::string& name, const std::string& item) const;
    // Writes a new file in `folderFd` (flushed to disk before the commit).
    Expected<void, ProjectError> writeFile(int folderFd, const std::string& name, std::span<const uint8_t> bytes,
                                           const std::string& item) const;
    // A new folder in the draft's root (flushed to disk before the commit).
    Expected<UniqueFd, ProjectError> makeFolder(const std::string& name) const;
    // Flushes the files and folders and puts the draft in the package's
    // place; the old package, if any, is removed afterwards.
    Expected<void, ProjectError> commit();

private:
    PackageDraft() = default;

    std::filesystem::path target_;
    std::string targetName_;
    std::string draftName_;
    UniqueFd parent_;
    UniqueFd root_;   // holds the lock
    UniqueFd images_;
    bool replacesExisting_ = false;
    bool committed_ = false;
    // On the heap: files being written point at it while the draft moves.
    std::unique_ptr<PendingFlushes> pending_ = std::make_unique<PendingFlushes>();
};

// Puts back a package that a save moved aside and could not replace (only
// where the file system cannot exchange names). Nothing when the package is
// there or nothing was moved aside.
void recoverInterruptedSave(const std::filesystem::path& target);

// Whether saves may exchange names where the file system can. Tests turn it
// off to run the way of file systems that cannot.
void setNameExchangeAllowed(bool allowed);

// Removes a folder tree below `parentFd` without following links, at most
// 64 levels deep. False when something could not be removed. Every name is
// gone when it returns; the space of the files may come back a moment later.
bool removeTree(int parentFd, const std::string& name);

} // namespace lv::package
