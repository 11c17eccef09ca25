#include "project/detail/PackageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace lv::package {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (fd_ >= 0) ::close(fd_);
}

namespace {

Unexpected<ProjectError> fileError(int error, const std::string& item)
{
    return unexpected(ProjectError::file(std::error_code(error, std::generic_category()), item));
}

Unexpected<ProjectError> failure(ProjectError::Code code) { return unexpected(ProjectError::of(code)); }

FileIdentity identityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
            static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

} // namespace

Expected<UniqueFd, ProjectError> openPackage(const std::filesystem::path& package)
{
    UniqueFd fd(::open(package.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid()) {
        if (errno == ENOTDIR) return failure(ProjectError::Code::invalid);
        return fileError(errno, package.filename().string());
    }
    return fd;
}

Expected<UniqueFd, ProjectError> openImagesFolder(int packageFd)
{
    UniqueFd fd(::openat(packageFd, imagesFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.isValid()) return fd;
    const int error = errno;
    struct stat st {};
    if (::fstatat(packageFd, imagesFolderName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return failure(ProjectError::Code::invalid);
    return fileError(error, imagesFolderName);
}

std::filesystem::path resolvedPackagePath(const std::filesystem::path& package)
{
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(package, error);
    if (error) return {};
    return resolved;
}

namespace {

// True when the link `name` in `folderFd`, at `item` inside the package,
// points out of the package: its target is resolved as far as it exists (a
// chain of links is followed; a target that does not exist is judged by its
// path). Nothing it points at is opened.
bool linkLeavesPackage(int folderFd, const std::string& name, const std::string& item,
                       const std::filesystem::path& resolvedPackage)
{
    if (resolvedPackage.empty()) return true;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folderFd, name.c_str(), target.data(), target.size());
    if (length < 0 || size_t(length) >= target.size()) return true;
    target.resize(size_t(length));
    // An absolute target replaces the folder in the join.
    const std::filesystem::path pointed = (resolvedPackage / item).parent_path() / target;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(pointed, error);
    if (error) return true;
    const std::string inside = resolvedPackage.string() + "/";
    return !resolved.string().starts_with(inside);
}

} // namespace

Expected<OpenedFile, ProjectError> openRegularFile(int folderFd, std::string_view name, int64_t limit,
                                                   const std::string& item,
                                                   const std::filesystem::path& resolvedPackage)
{
    const std::string component(name);
    if (component.empty() || component.find('/') != std::string::npos || component == "." || component == "..")
        return failure(ProjectError::Code::invalid);
    // Not following a link; not waiting for a FIFO's writer or a device.
    UniqueFd fd(::openat(folderFd, component.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) {
        if (errno == ELOOP) {
            // Where a link leads decides first; a link is never followed.
            if (linkLeavesPackage(folderFd, component, item, resolvedPackage))
                return failure(ProjectError::Code::invalid);
            return failure(ProjectError::Code::tooLarge);
        }
        return fileError(errno, item);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fileError(errno, item);
    if (!S_ISREG(st.st_mode) || st.st_size > limit) return failure(ProjectError::Code::tooLarge);
    return OpenedFile{std::move(fd), identityOf(st)};
}

namespace {

// Reads until the end of the file into memory that `grow` makes room in:
// `grow(size)` gives the memory to read into after the first `size` bytes
// (keeping them), or an empty span when it cannot. One byte more than the
// size the file had is asked for first, so that the end is seen without a
// second allocation and a file that grew past `limit` is refused.
template <typename Grow>
Expected<size_t, ProjectError> readUntilEnd(int fd, int64_t limit, const std::string& item, Grow&& grow)
{
    struct stat st {};
    size_t expected = 0;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) expected = static_cast<size_t>(std::min<int64_t>(st.st_size, limit));
    std::span<uint8_t> room = grow(size_t(0), expected + 1);
    size_t size = 0;
    while (true) {
        if (size == room.size()) {
            if (int64_t(size) > limit) return failure(ProjectError::Code::tooLarge);
            const size_t next = static_cast<size_t>(std::min<int64_t>(limit + 1, int64_t(size) * 2 + 65536));
            room = grow(size, next);
            if (room.size() <= size) return failure(ProjectError::Code::tooLarge);
        }
        const ssize_t n = ::read(fd, room.data() + size, room.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fileError(errno, item);
        }
        if (n == 0) break;
        size += static_cast<size_t>(n);
        if (int64_t(size) > limit) return failure(ProjectError::Code::tooLarge);
    }
    return size;
}

} // namespace

Expected<std::vector<uint8_t>, ProjectError> readAll(int fd, int64_t limit, const std::string& item)
{
    std::vector<uint8_t> bytes;
    const size_t size = LV_TRY(readUntilEnd(fd, limit, item, [&](size_t, size_t total) {
        try {
            bytes.resize(total);
        } catch (const std::bad_alloc&) {
        }
        return std::span<uint8_t>(bytes);
    }));
    bytes.resize(size);
    return bytes;
}

bool FileBuffer::reserve(size_t size, size_t keep)
{
    if (size <= capacity_) return true;
    // Room to spare, so that the next file, a little larger, fits as well.
    const size_t step = size_t(1) << 16;
    const size_t wanted = std::max(size, capacity_ + capacity_ / 4);
    const size_t capacity = wanted > SIZE_MAX - step ? wanted : (wanted + step - 1) / step * step;
    // Not zeroed: the bytes are read over at once.
    std::unique_ptr<uint8_t[]> more(new (std::nothrow) uint8_t[capacity]);
    if (!more) return false;
    if (keep > 0) std::memcpy(more.get(), data_.get(), std::min(keep, capacity_));
    data_ = std::move(more);
    capacity_ = capacity;
    return true;
}

Expected<std::span<uint8_t>, ProjectError> readAll(int fd, int64_t limit, const std::string& item, FileBuffer& buffer)
{
    const size_t size = LV_TRY(readUntilEnd(fd, limit, item, [&](size_t keep, size_t total) {
        if (!buffer.reserve(total, keep)) return std::span<uint8_t>();
        return std::span<uint8_t>(buffer.data(), buffer.capacity());
    }));
    return std::span<uint8_t>(buffer.data(), size);
}

std::optional<size_t> BoundedReader::read(uint8_t* out, size_t size)
{
    if (begin_ == end_ && !atEnd_) {
        if (buffer_.empty()) buffer_.resize(256 * 1024);
        ssize_t n;
        do {
            n = ::read(fd_, buffer_.data(), buffer_.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) return std::nullopt;
        if (n == 0) atEnd_ = true;
        if (n > remaining_) return std::nullopt;
        remaining_ -= n;
        begin_ = 0;
        end_ = static_cast<size_t>(n);
    }
    const size_t given = std::min(size, end_ - begin_);
    std::memcpy(out, buffer_.data() + begin_, given);
    begin_ += given;
    return given;
}

} // namespace lv::package
