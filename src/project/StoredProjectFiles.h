#pragma once
// The program's disk side of the file commands: packages through the
// project store on its worker, exports drawn from the whole layer stack and
// written whole on the export worker. Results come back on the main thread.

#include "project/ProjectFiles.h"

namespace lv {

class StoredProjectFiles final : public ProjectFiles {
public:
    QCoro::Task<Expected<ProjectContent, FileError>> load(std::filesystem::path package) override;
    QCoro::Task<Expected<void, FileError>> write(ProjectContent content, std::filesystem::path package) override;
    QCoro::Task<Expected<ExportRaster, FileError>> flatten(ProjectContent content) override;
    QCoro::Task<Expected<void, FileError>> exportPNG(ProjectContent content, std::filesystem::path file) override;
    QCoro::Task<Expected<void, FileError>> writeFile(std::vector<uint8_t> data, std::filesystem::path file) override;
};

} // namespace lv
