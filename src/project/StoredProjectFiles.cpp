/*
 * Runs each file command as a job on a worker and hands its result back through a coroutine. Loads
 * and saves go to the store's worker, drawing and exporting to the export worker. Arguments are
 * moved into the job, which makes its snapshot there rather than in the caller, and errors of the
 * store and the exporter are reduced to a `FileError` with their message.
 */
#include "project/StoredProjectFiles.h"

#include "model/ProjectDocument.h"
#include "platform/system/Await.h"
#include "platform/system/SerialWorker.h"
#include "project/ImageExporter.h"
#include "project/ProjectStore.h"

namespace lv {

namespace {

// The picture an export writes: the canvas's own drawing of the layer stack.
Expected<ExportRaster, FileError> flattenForExport(const ProjectContent& content)
{
    // Drawn from a snapshot, as `exportPNG` does, so both start from the same layers and active
    // layer.
    auto raster = ImageExporter::flatten(makeProjectSnapshot(content.document, content.activeLayerID));
    if (!raster) return unexpected(FileError{raster.error().message()});
    return std::move(*raster);
}

} // namespace

// The path is taken by value, as are the arguments of the other commands: a reference could dangle
// once the coroutine is suspended.
QCoro::Task<Expected<ProjectContent, FileError>> StoredProjectFiles::load(std::filesystem::path package)
{
    // The return type is spelled out because the job returns both an error wrapper and a value,
    // from which none could be deduced.
    auto loading = runOn(ProjectStore::worker(), [package = std::move(package)]() -> Expected<ProjectContent, FileError> {
        auto snapshot = ProjectStore::load(package);
        if (!snapshot) return unexpected(FileError{snapshot.error().message()});
        // The document is rebuilt inside the job too; the active layer is not part of it and comes
        // from the manifest.
        return ProjectContent{restoredDocument(*snapshot), snapshot->manifest.activeLayerID};
    });
    auto loaded = co_await loading;
    co_return loaded;
}

QCoro::Task<Expected<void, FileError>> StoredProjectFiles::write(ProjectContent content, std::filesystem::path package)
{
    auto writing = runOn(ProjectStore::worker(), [content = std::move(content),
                                                  package = std::move(package)]() -> Expected<void, FileError> {
        // Preview and package are made from this one snapshot, so the preview shows the state that
        // is saved.
        const ProjectSnapshot snapshot = makeProjectSnapshot(content.document, content.activeLayerID);
        // A project whose picture cannot be drawn is still saved, without its preview.
        const auto preview = ImageExporter::projectPreview(snapshot);
        auto written = ProjectStore::write(snapshot, package, preview);
        if (!written) return unexpected(FileError{written.error().message()});
        return {};
    });
    auto written = co_await writing;
    co_return written;
}

QCoro::Task<Expected<ExportRaster, FileError>> StoredProjectFiles::flatten(ProjectContent content)
{
    // Queued apart from the store's jobs, so an export does not take its turn among loads and
    // saves.
    auto drawing = runOn(ImageExporter::worker(), [content = std::move(content)] { return flattenForExport(content); });
    auto drawn = co_await drawing;
    co_return drawn;
}

QCoro::Task<Expected<void, FileError>> StoredProjectFiles::exportPNG(ProjectContent content, std::filesystem::path file)
{
    auto exporting = runOn(ImageExporter::worker(), [content = std::move(content), file = std::move(file)]() -> Expected<void, FileError> {
        // Encoded completely in memory first; when that fails, `file` has not been touched.
        auto data = ImageExporter::makePNG(makeProjectSnapshot(content.document, content.activeLayerID));
        if (!data) return unexpected(FileError{data.error().message()});
        auto written = ImageExporter::write(*data, file);
        if (!written) return unexpected(FileError{written.error().message()});
        return {};
    });
    auto exported = co_await exporting;
    co_return exported;
}

QCoro::Task<Expected<void, FileError>> StoredProjectFiles::writeFile(std::vector<uint8_t> data, std::filesystem::path file)
{
    // For bytes that are already encoded: they go through the same worker and the same
    // `ImageExporter::write` as `exportPNG`, without a snapshot or drawing.
    auto writing = runOn(ImageExporter::worker(), [data = std::move(data), file = std::move(file)]() -> Expected<void, FileError> {
        auto written = ImageExporter::write(data, file);
        if (!written) return unexpected(FileError{written.error().message()});
        return {};
    });
    auto written = co_await writing;
    co_return written;
}

} // namespace lv
