#include "ui/widgets/FilePanelFolders.h"

#include "session/SettingsStore.h"

#include <QDir>

#include <system_error>

namespace lv::ui {

namespace {

bool isFolder(const std::filesystem::path& path)
{
    std::error_code error;
    return path.is_absolute() && std::filesystem::is_directory(path, error);
}

std::filesystem::path homeFolder() { return std::filesystem::path(QDir::homePath().toStdString()); }

} // namespace

FilePanelPurpose purposeOf(FileKind kind, bool saving)
{
    switch (kind) {
    case FileKind::project: return saving ? FilePanelPurpose::saveProject : FilePanelPurpose::openProject;
    case FileKind::image: return saving ? FilePanelPurpose::other : FilePanelPurpose::importImages;
    case FileKind::png: return saving ? FilePanelPurpose::exportPNG : FilePanelPurpose::other;
    case FileKind::jpeg: return saving ? FilePanelPurpose::exportJPEG : FilePanelPurpose::other;
    }
    return FilePanelPurpose::other;
}

std::string_view folderSettingKey(FilePanelPurpose purpose)
{
    switch (purpose) {
    case FilePanelPurpose::openProject: return "filePanelFolder.openProject";
    case FilePanelPurpose::importImages: return "filePanelFolder.importImages";
    case FilePanelPurpose::saveProject: return "filePanelFolder.saveProject";
    case FilePanelPurpose::exportPNG: return "filePanelFolder.exportPNG";
    case FilePanelPurpose::exportJPEG: return "filePanelFolder.exportJPEG";
    case FilePanelPurpose::other: return "filePanelFolder.other";
    }
    return "filePanelFolder.other";
}

std::filesystem::path startingFolder(const SettingsStore& settings, FilePanelPurpose purpose,
                                     const std::optional<std::filesystem::path>& projectPackage)
{
    const bool savesProjectWork = purpose == FilePanelPurpose::saveProject || purpose == FilePanelPurpose::exportPNG ||
                                  purpose == FilePanelPurpose::exportJPEG;
    if (savesProjectWork && projectPackage && isFolder(projectPackage->parent_path()))
        return projectPackage->parent_path();
    if (const auto kept = settings.readString(folderSettingKey(purpose)); kept && isFolder(*kept))
        return std::filesystem::path(*kept);
    return homeFolder();
}

void rememberFolder(SettingsStore& settings, FilePanelPurpose purpose, const std::filesystem::path& chosen)
{
    const std::filesystem::path folder = chosen.parent_path();
    if (!isFolder(folder)) return;
    settings.writeString(folderSettingKey(purpose), folder.string());
}

} // namespace lv::ui
