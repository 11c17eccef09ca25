#pragma once
// Where the file panels start: where the person last worked. Save As and
// the exports start in the saved project's own folder; otherwise each kind
// of panel starts in the folder last chosen in it, kept in the settings
// (never in the folder the program was started from). A remembered folder
// that is gone gives the home folder.

#include "project/ProjectPresenter.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace lv {
class SettingsStore;
}

namespace lv::ui {

enum class FilePanelPurpose { openProject, importImages, saveProject, exportPNG, exportJPEG, other };

FilePanelPurpose purposeOf(FileKind kind, bool saving);
// The settings key that keeps a kind of panel's folder.
std::string_view folderSettingKey(FilePanelPurpose purpose);

std::filesystem::path startingFolder(const SettingsStore& settings, FilePanelPurpose purpose,
                                     const std::optional<std::filesystem::path>& projectPackage);
// Keeps the folder of what was chosen (a file, or a project package) for the next panel of this kind.
void rememberFolder(SettingsStore& settings, FilePanelPurpose purpose, const std::filesystem::path& chosen);

} // namespace lv::ui
