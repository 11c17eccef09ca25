#include "project/StoredProjectFiles.h"

#include "model/ProjectDocument.h"
#include "platform/system/Await.h"
#include "platform/system/SerialWorker.h"
#include "project/ProjectStore.h"
#include "render/DocumentDrawing.h"

namespace lv {

namespace {

// Exports never wait behind a package write, and the reverse.
SerialWorker& exportWorker()
{
    static SerialWorker worker("Export");
    return worker;
}

// The whole document as exported, refused before drawing when it is larger
// than an export may be.
Expected<ExportRaster, FileError> flattenForExport(const CanvasDocument& document)
{
    if (document.width > exportMaxSide || document.height > exportMaxSide ||
        document.width * document.height > exportMaxPixels)
        return unexpected(FileError{ExportError::of(ExportError::Code::tooLarge).message()});
    auto image = flattenedDocument(document);
    if (!image) return unexpected(FileError{image.error().message});
    return ExportRaster{std::move(*image), document.resolution};
}

} // namespace

QCoro::Task<Expected<ProjectContent, FileError>> StoredProjectFiles::load(std::filesystem::path package)
{
    auto loading = runOn(ProjectStore::worker(), [package = std::move(package)]() -> Expected<ProjectContent, FileError> {
        auto snapshot = ProjectStore::load(package);
        if (!snapshot) return unexpected(FileError{snapshot.error().message()});
        return ProjectContent{restoredDocument(*snapshot), snapshot->manifest.activeLayerID};
    });
    auto loaded = co_await loading;
    co_return loaded;
}

QCoro::Task<Expected<void, FileError>> StoredProjectFiles::write(ProjectContent content, std::filesystem::path package)
{
    auto writing = runOn(ProjectStore::worker(), [content = std::move(content),
                                                  package = std::move(package)]() -> Expected<void, FileError> {
        const ProjectSnapshot snapshot = makeProjectSnapshot(content.document, content.activeLayerID);
        // A project whose picture cannot be drawn is still saved, without its preview.
        std::optional<std::vector<uint8_t>> preview;
        const CanvasDocument& document = content.document;
        if (document.width * document.height <= projectPreviewMaxPixels) {
            if (auto flattened = flattenedDocument(document)) preview = ImageExporter::projectPreview(**flattened);
        }
        auto written = ProjectStore::write(snapshot, package, preview);
        if (!written) return unexpected(FileError{written.error().message()});
        return {};
    });
    auto written = co_await writing;
    co_return written;
}

QCoro::Task<Expected<ExportRaster, FileError>> StoredProjectFiles::flatten(ProjectContent content)
{
    auto drawing = runOn(exportWorker(), [content = std::move(content)] { return flattenForExport(content.document); });
    auto drawn = co_await drawing;
    co_return drawn;
}

QCoro::Task<Expected<void, FileError>> StoredProjectFiles::exportPNG(ProjectContent content, std::filesystem::path file)
{
    auto exporting = runOn(exportWorker(), [content = std::move(content), file = std::move(file)]() -> Expected<void, FileError> {
        auto raster = flattenForExport(content.document);
        if (!raster) return unexpected(std::move(raster.error()));
        auto data = ImageExporter::makePNG(*raster);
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
    auto writing = runOn(exportWorker(), [data = std::move(data), file = std::move(file)]() -> Expected<void, FileError> {
        auto written = ImageExporter::write(data, file);
        if (!written) return unexpected(FileError{written.error().message()});
        return {};
    });
    auto written = co_await writing;
    co_return written;
}

} // namespace lv
