#pragma once
// The disk side of a tab's file commands, behind one small interface: reading
// and writing project packages, and writing exported pictures. The project
// controller awaits these on the main thread; implementations do the work on
// their serial workers and never touch a session.

#include "platform/base/Expected.h"
#include "project/ImageExporter.h"
#include "project/ProjectDocument.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lv {

// A failure of reading or writing, with the message shown to the user (the
// store's own errors and the system's file errors alike).
struct FileError {
    std::string message;
};

class ProjectFiles {
public:
    virtual ~ProjectFiles() = default;

    // Reads a package. The session is not touched; the caller restores it.
    virtual QCoro::Task<Expected<ProjectContent, FileError>> load(std::filesystem::path package) = 0;
    // Writes the document as a package with its preview; the previous package
    // is replaced only when everything has been written.
    virtual QCoro::Task<Expected<void, FileError>> write(ProjectContent content, std::filesystem::path package) = 0;

    // The flattened picture of a document with its resolution.
    virtual QCoro::Task<Expected<ExportRaster, FileError>> flatten(ProjectContent content) = 0;
    // Flattens and writes a PNG with the document's resolution.
    virtual QCoro::Task<Expected<void, FileError>> exportPNG(ProjectContent content, std::filesystem::path file) = 0;
    // Writes encoded bytes, replacing the file atomically.
    virtual QCoro::Task<Expected<void, FileError>> writeFile(std::vector<uint8_t> data, std::filesystem::path file) = 0;
};

} // namespace lv
