#pragma once
// Reading the files of a package without races: every file is opened once,
// relative to the package's own directory descriptor, never through a link,
// and judged on the open descriptor (a regular file within its byte limit)
// before a byte is read; reads stop at the limit whatever the file does
// meanwhile. Names come from validated records, so they never hold a path.

#include "model/ProjectError.h"
#include "platform/base/Expected.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lv::package {

inline constexpr const char* manifestName = "manifest.json";
inline constexpr const char* imagesFolderName = "images";
inline constexpr const char* previewFolderName = "QuickLook";
inline constexpr const char* previewName = "Preview.jpg";
// Largest picture file read from a package.
inline constexpr int64_t maxPictureFileBytes = 536'870'912;

// An owned file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// What identifies a file between two opens.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct OpenedFile {
    UniqueFd fd;
    FileIdentity identity;
};

// The package directory itself: `invalid` when the path names something
// that is not a directory, a file error when it cannot be opened.
Expected<UniqueFd, ProjectError> openPackage(const std::filesystem::path& package);
// The "images" folder of an open package: a file error when it is missing or
// not a folder; `invalid` when it is a link, which could lead out of the package.
Expected<UniqueFd, ProjectError> openImagesFolder(int packageFd);
// The package's path with every link resolved (empty when it cannot be
// resolved): what tells a link that leads out of the package from one that
// stays inside it.
std::filesystem::path resolvedPackagePath(const std::filesystem::path& package);
// A regular file directly in `folderFd`, at most `limit` bytes. `item` is its
// path inside the package, which names it in errors. A link is `invalid` when
// it leads out of the package at `resolvedPackage` (judged on where the link
// points, never by reading it; any link when that path is empty) and
// `tooLarge` when it stays inside; anything else that is not a regular file
// (FIFO, device, folder) and a larger file are `tooLarge`; a file error when
// it cannot be opened.
Expected<OpenedFile, ProjectError> openRegularFile(int folderFd, std::string_view name, int64_t limit,
                                                   const std::string& item,
                                                   const std::filesystem::path& resolvedPackage);
// Every byte of an open file, at most `limit`: `tooLarge` when it holds more.
Expected<std::vector<uint8_t>, ProjectError> readAll(int fd, int64_t limit, const std::string& item);

// Memory that holds one file's bytes at a time and is used again for the
// next file: fresh memory costs a page fault per page on first touch, so
// pictures read one after another into the same buffer fault only once.
class FileBuffer {
public:
    uint8_t* data() { return data_.get(); }
    size_t capacity() const { return capacity_; }
    // At least `size` bytes, the first `keep` of them kept; false when the
    // memory cannot be had.
    bool reserve(size_t size, size_t keep);

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_ = 0;
};

// Every byte of an open file, at most `limit`, read straight into `buffer`
// (no copy on the way): `tooLarge` when it holds more or the memory cannot be
// had. The bytes stay valid until the buffer's next use.
Expected<std::span<uint8_t>, ProjectError> readAll(int fd, int64_t limit, const std::string& item, FileBuffer& buffer);

// A reader over an open descriptor that gives at most `limit` bytes in all,
// refusing the rest, through a buffer of its own.
class BoundedReader {
public:
    BoundedReader(int fd, int64_t limit) : fd_(fd), remaining_(limit) {}
    // Bytes copied into `out` (0 at the end), or nothing on a read error or
    // when the file goes on past the limit.
    std::optional<size_t> read(uint8_t* out, size_t size);

private:
    int fd_;
    int64_t remaining_;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0, end_ = 0;
    bool atEnd_ = false;
};

} // namespace lv::package
