#include "project/ProjectStore.h"

#include "model/MaskPlacement.h"
#include "platform/base/CheckedMath.h"
#include "platform/base/Parallel.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/PngReader.h"
#include "platform/gfx/Thumbnail.h"
#include "platform/system/SerialWorker.h"
#include "project/detail/PackageFiles.h"
#include "project/detail/PackageWriter.h"

#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>

namespace lv {

namespace {

using Code = ProjectError::Code;
using package::UniqueFd;

Unexpected<ProjectError> failure(Code code) { return unexpected(ProjectError::of(code)); }

inline constexpr int64_t maxPictureSide = 30'000;

// One picture file of a package: a record's image or mask.
struct PictureFile {
    const ProjectLayerRecord* record = nullptr;
    bool mask = false;
    const std::string* name = nullptr;
    std::string item() const { return std::string(package::imagesFolderName) + "/" + *name; }
};

std::vector<PictureFile> pictureFiles(const ProjectManifest& manifest)
{
    std::vector<PictureFile> files;
    for (const ProjectLayerRecord& record : manifest.layers) {
        if (record.imageFile) files.push_back({&record, false, &*record.imageFile});
        if (record.maskFile) files.push_back({&record, true, &*record.maskFile});
    }
    return files;
}

// Adds a picture's pixels to its running total when both sides are 1 to
// 30,000 and the total stays within the budget.
Expected<void, ProjectError> reservePixels(int64_t width, int64_t height, int64_t budget, int64_t& total)
{
    if (width < 1 || height < 1 || width > maxPictureSide || height > maxPictureSide) return failure(Code::tooLarge);
    const int64_t pixels = width * height;
    if (pixels > budget - total) return failure(Code::tooLarge);
    total += pixels;
    return {};
}

// The first error of a set of jobs that ran in parallel, by job order.
class FirstError {
public:
    void record(size_t index, ProjectError error)
    {
        std::lock_guard lock(mutex_);
        if (!error_ || index < index_) {
            index_ = index;
            error_ = std::move(error);
        }
    }
    // True when a job before `index` failed already, so that its work is wasted.
    bool failedBefore(size_t index)
    {
        std::lock_guard lock(mutex_);
        return error_ && index_ < index;
    }
    // After the jobs: the error of the first job that failed.
    const std::optional<ProjectError>& error() const { return error_; }

private:
    std::mutex mutex_;
    size_t index_ = std::numeric_limits<size_t>::max();
    std::optional<ProjectError> error_;
};

Expected<std::unique_ptr<codec::PngReader>, ProjectError> openPicture(int fd)
{
    auto reader = std::make_shared<package::BoundedReader>(fd, package::maxPictureFileBytes);
    auto png = codec::PngReader::open([reader](uint8_t* out, size_t size) { return reader->read(out, size); },
                                      codec::DecodeLimits{std::numeric_limits<int32_t>::max(), 0});
    if (!png) return failure(Code::missingImage);
    return std::move(*png);
}

// File buffers lent to the decoding jobs of one load: a job reads into
// memory an earlier job touched already. A buffer is held only while its
// file is read and inflated, never across work that may run in parallel
// (a thread waiting there may take up another picture, and another buffer).
// They go with the pool when the load ends.
class FileBufferPool {
public:
    class Lease {
    public:
        explicit Lease(FileBufferPool& pool) : pool_(pool), buffer_(pool.take()) {}
        ~Lease() { pool_.give(std::move(buffer_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        package::FileBuffer& buffer() { return *buffer_; }

    private:
        FileBufferPool& pool_;
        std::unique_ptr<package::FileBuffer> buffer_;
    };

private:
    std::unique_ptr<package::FileBuffer> take()
    {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return std::make_unique<package::FileBuffer>();
        auto buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }
    void give(std::unique_ptr<package::FileBuffer> buffer)
    {
        std::lock_guard lock(mutex_);
        try {
            free_.push_back(std::move(buffer));
        } catch (const std::bad_alloc&) {
        }
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<package::FileBuffer>> free_;
};

// What the first pass learned of a picture: that it is the file it checked,
// and its size.
struct CheckedPicture {
    package::FileIdentity identity;
};

// The checks of one picture file that come before its pixels: the file, its
// header, the kind of picture and the pixel budget.
Expected<CheckedPicture, ProjectError> checkPicture(int imagesFd, const std::filesystem::path& resolvedPackage,
                                                    const PictureFile& file, int64_t budget, int64_t& total)
{
    auto opened = LV_TRY(
        package::openRegularFile(imagesFd, *file.name, package::maxPictureFileBytes, file.item(), resolvedPackage));
    auto png = LV_TRY(openPicture(opened.fd.get()));
    const codec::PngHeader& header = png->header();
    if (header.animated || header.bitDepth > 8) return failure(Code::missingImage);
    LV_TRY(reservePixels(header.width, header.height, budget, total));
    if (file.mask && !header.isGray8()) return failure(Code::invalid);
    return CheckedPicture{opened.identity};
}

// The pixels of a checked picture, read through a new descriptor that must
// reach the very file the check saw.
Expected<ImportedImage, ProjectError> decodePicture(int imagesFd, const std::filesystem::path& resolvedPackage,
                                                    const PictureFile& file, const CheckedPicture& checked,
                                                    FileBufferPool& buffers)
{
    auto opened = LV_TRY(
        package::openRegularFile(imagesFd, *file.name, package::maxPictureFileBytes, file.item(), resolvedPackage));
    if (!(opened.identity == checked.identity)) return failure(Code::missingImage);
    // The whole file at once (the check bounded its size): inflated in one call.
    // The buffer goes back before the thumbnail, which may run in parallel.
    Expected<gfx::ImageRef, ProjectError> decoded = [&]() -> Expected<gfx::ImageRef, ProjectError> {
        FileBufferPool::Lease lease(buffers);
        const auto bytes =
            LV_TRY(package::readAll(opened.fd.get(), package::maxPictureFileBytes, file.item(), lease.buffer()));
        auto image = codec::decodePngInMemory(bytes, file.mask, codec::DecodeLimits{std::numeric_limits<int32_t>::max(), 0});
        if (!image)
            return failure(image.error().code == codec::CodecError::Code::tooLarge ? Code::tooLarge : Code::missingImage);
        return std::move(*image);
    }();
    if (!decoded) return unexpected(std::move(decoded).error());
    auto& image = decoded;
    if (file.mask) {
        auto asset = makeMaskAsset(*image);
        if (!asset) return failure(Code::missingImage);
        asset->name = file.record->name;
        return std::move(*asset);
    }
    auto thumbnail = gfx::makeThumbnail(**image);
    if (!thumbnail) return failure(Code::missingImage);
    return ImportedImage{std::move(*image), std::move(*thumbnail), file.record->name, nullptr};
}

Expected<ProjectManifest, ProjectError> readManifest(int packageFd, const std::filesystem::path& resolvedPackage)
{
    auto opened = LV_TRY(package::openRegularFile(packageFd, package::manifestName, maxManifestBytes,
                                                  package::manifestName, resolvedPackage));
    const auto bytes = LV_TRY(package::readAll(opened.fd.get(), maxManifestBytes, package::manifestName));
    auto manifest = LV_TRY(readProjectManifest(bytes));
    LV_TRY(validateProjectManifest(manifest));
    return manifest;
}

} // namespace

SerialWorker& ProjectStore::worker()
{
    static SerialWorker worker("ProjectStore");
    return worker;
}

Expected<ProjectSnapshot, ProjectError> ProjectStore::load(const std::filesystem::path& path,
                                                           const ProjectStoreLimits& limits)
{
    auto packageFd = package::openPackage(path);
    if (!packageFd && packageFd.error().code == Code::file && packageFd.error().system == std::errc::no_such_file_or_directory) {
        package::recoverInterruptedSave(path);
        packageFd = package::openPackage(path);
    }
    if (!packageFd) return unexpected(packageFd.error());

    const std::filesystem::path resolvedPackage = package::resolvedPackagePath(path);
    ProjectSnapshot snapshot;
    snapshot.manifest = LV_TRY(readManifest(packageFd->get(), resolvedPackage));
    const std::vector<PictureFile> files = pictureFiles(snapshot.manifest);
    if (files.empty()) return snapshot;
    auto imagesFd = LV_TRY(package::openImagesFolder(packageFd->get()));

    // First, in record order, everything that needs no pixels: the files,
    // their headers and the budgets. Only then are pixels decoded, on all
    // cores; the first failure in record order decides the error.
    std::vector<CheckedPicture> checked;
    checked.reserve(files.size());
    std::optional<ProjectError> checkError;
    int64_t imageTotal = 0, maskTotal = 0;
    for (const PictureFile& file : files) {
        auto picture = checkPicture(imagesFd.get(), resolvedPackage, file, limits.pixelBudget, file.mask ? maskTotal : imageTotal);
        if (!picture) {
            checkError = std::move(picture).error();
            break;
        }
        checked.push_back(*picture);
    }

    std::vector<std::optional<ImportedImage>> decoded(checked.size());
    FirstError decodeError;
    FileBufferPool buffers;
    parallelFor(0, static_cast<int64_t>(checked.size()), 1, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            const size_t index = static_cast<size_t>(i);
            if (decodeError.failedBefore(index)) continue;
            auto picture = decodePicture(imagesFd.get(), resolvedPackage, files[index], checked[index], buffers);
            if (picture) decoded[index] = std::move(*picture);
            else decodeError.record(index, std::move(picture).error());
        }
    });
    if (decodeError.error()) return unexpected(*decodeError.error());
    if (checkError) return unexpected(std::move(*checkError));

    for (size_t i = 0; i < files.size(); ++i) {
        auto& into = files[i].mask ? snapshot.masks : snapshot.images;
        into[files[i].record->id] = std::move(*decoded[i]);
    }
    return snapshot;
}

namespace {

struct PictureToWrite {
    const ImportedImage* asset = nullptr;
    std::string name;
};

Expected<std::vector<PictureToWrite>, ProjectError> picturesToWrite(const ProjectSnapshot& snapshot, int64_t budget)
{
    std::vector<PictureToWrite> pictures;
    int64_t imageTotal = 0, maskTotal = 0;
    for (const PictureFile& file : pictureFiles(snapshot.manifest)) {
        const auto& from = file.mask ? snapshot.masks : snapshot.images;
        const auto it = from.find(file.record->id);
        if (it == from.end() || !it->second.image) return failure(Code::missingImage);
        const gfx::Image& image = *it->second.image;
        if (file.mask && !image.isGray()) return failure(Code::invalid);
        LV_TRY(reservePixels(image.width(), image.height(), budget, file.mask ? maskTotal : imageTotal));
        pictures.push_back({&it->second, *file.name});
    }
    return pictures;
}

} // namespace

Expected<void, ProjectError> ProjectStore::write(const ProjectSnapshot& snapshot, const std::filesystem::path& path,
                                                 const std::optional<std::vector<uint8_t>>& preview,
                                                 const ProjectStoreLimits& limits)
{
    LV_TRY(validateProjectManifest(snapshot.manifest));
    const auto pictures = LV_TRY(picturesToWrite(snapshot, limits.pixelBudget));
    const std::string manifest = LV_TRY(writeProjectManifest(snapshot.manifest));
    if (int64_t(manifest.size()) > maxManifestBytes) return failure(Code::tooLarge);

    auto draft = LV_TRY(package::PackageDraft::begin(path));
    FirstError writeError;
    parallelFor(0, static_cast<int64_t>(pictures.size()), 1, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            const size_t index = static_cast<size_t>(i);
            if (writeError.failedBefore(index)) continue;
            const PictureToWrite& picture = pictures[index];
            const std::string item = std::string(package::imagesFolderName) + "/" + picture.name;
            // Encoded straight into the file, so that a picture's PNG is never
            // held whole in memory.
            auto file = draft.createFile(draft.imagesFd(), picture.name, item);
            if (!file) {
                writeError.record(index, std::move(file).error());
                continue;
            }
            auto pixels = picture.asset->image->tryPixels();
            const bool encoded =
                pixels && codec::encodePng(*pixels, {}, [&file](std::span<const uint8_t> bytes) { return file->write(bytes); });
            auto finished = file->finish();
            if (!finished) writeError.record(index, std::move(finished).error());
            else if (!encoded) writeError.record(index, ProjectError::of(Code::encode));
        }
    });
    if (writeError.error()) return unexpected(*writeError.error());

    const auto* bytes = reinterpret_cast<const uint8_t*>(manifest.data());
    LV_TRY(draft.writeFile(draft.rootFd(), package::manifestName, {bytes, manifest.size()}, package::manifestName));
    if (preview) {
        auto folder = LV_TRY(draft.makeFolder(package::previewFolderName));
        LV_TRY(draft.writeFile(folder.get(), package::previewName, *preview,
                               std::string(package::previewFolderName) + "/" + package::previewName));
    }
    // Every file and folder written above is flushed to disk here, together,
    // before the package takes its name.
    return draft.commit();
}

} // namespace lv
