#include "project/ProjectDigest.h"

#include "model/ProjectManifest.h"
#include "project/detail/PackageFiles.h"

#include <QCryptographicHash>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace lv {

namespace {

// More names than any package of ours holds; a folder beyond it gives no digest.
constexpr size_t maxListedImages = 1'000'000;

Unexpected<ProjectError> fileError(int error, const std::string& item)
{
    return unexpected(ProjectError::file(std::error_code(error, std::generic_category()), item));
}

// The names in "images", or an empty list when it cannot be listed. Takes
// the descriptor.
Expected<std::vector<std::string>, ProjectError> imageNames(int imagesFd)
{
    std::vector<std::string> names;
    DIR* dir = ::fdopendir(imagesFd);
    if (!dir) {
        ::close(imagesFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (names.size() == maxListedImages) {
            ::closedir(dir);
            return unexpected(ProjectError::of(ProjectError::Code::tooLarge));
        }
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

Expected<ProjectDigest, ProjectError> ProjectDigest::compute(const std::filesystem::path& path)
{
    auto packageFd = LV_TRY(package::openPackage(path));
    QCryptographicHash hash(QCryptographicHash::Sha256);

    auto manifest = LV_TRY(package::openRegularFile(packageFd.get(), package::manifestName, maxManifestBytes,
                                                    package::manifestName, package::resolvedPackagePath(path)));
    package::BoundedReader reader(manifest.fd.get(), maxManifestBytes);
    uint8_t chunk[65536];
    while (true) {
        const auto got = reader.read(chunk, sizeof chunk);
        if (!got) return fileError(errno ? errno : EFBIG, package::manifestName);
        if (*got == 0) break;
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(chunk), static_cast<qsizetype>(*got)));
    }

    const int imagesFd = ::openat(packageFd.get(), package::imagesFolderName,
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (imagesFd >= 0) {
        // Examined through a descriptor of its own, which the listing closes.
        package::UniqueFd examined(::dup(imagesFd));
        const auto names = LV_TRY(imageNames(imagesFd));
        if (!examined.isValid()) return fileError(errno, package::imagesFolderName);
        for (const std::string& name : names) {
            struct stat st {};
            if (::fstatat(examined.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return fileError(errno, std::string(package::imagesFolderName) + "/" + name);
            if (!S_ISREG(st.st_mode)) continue;
            hash.addData(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
            const int64_t size = st.st_size;
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        }
    }

    ProjectDigest digest;
    const QByteArray result = hash.result();
    std::memcpy(digest.value.data(), result.constData(), digest.value.size());
    return digest;
}

} // namespace lv
