#include "support/SessionFixtures.h"
#include "ui/widgets/FilePanelFolders.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

namespace fs = std::filesystem;

// Save As and the exports start by the saved project; every panel else
// where its kind was last used; a folder that is gone, or none, gives home
// (never the folder the program was started from).
TEST(FilePanelFolders, EachKindStartsWhereItWasLastUsed)
{
    QTemporaryDir root;
    const fs::path base = root.path().toStdString();
    const fs::path projects = base / "projects", exports = base / "exports", gone = base / "gone";
    fs::create_directories(projects);
    fs::create_directories(exports);
    const fs::path home = QDir::homePath().toStdString();
    const fs::path package = projects / "walk.lith";

    test::RecordingSettingsStore settings;
    rememberFolder(settings, FilePanelPurpose::exportPNG, exports / "out.png");
    rememberFolder(settings, FilePanelPurpose::importImages, gone / "photo.png"); // not kept: no such folder
    settings.writeString(folderSettingKey(FilePanelPurpose::openProject), gone.string());

    struct Case {
        const char* name;
        FilePanelPurpose purpose;
        std::optional<fs::path> project;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"export PNG of a saved project", FilePanelPurpose::exportPNG, package, projects},
        {"export PNG of an unsaved one", FilePanelPurpose::exportPNG, std::nullopt, exports},
        {"save of a saved project", FilePanelPurpose::saveProject, package, projects},
        {"export JPEG, never used", FilePanelPurpose::exportJPEG, std::nullopt, home},
        {"open project: its folder is gone", FilePanelPurpose::openProject, package, home},
        {"import: never kept", FilePanelPurpose::importImages, std::nullopt, home},
    };
    for (const Case& c : cases) EXPECT_EQ(startingFolder(settings, c.purpose, c.project), c.expected) << c.name;
    EXPECT_EQ(purposeOf(FileKind::project, true), FilePanelPurpose::saveProject);
    EXPECT_EQ(purposeOf(FileKind::image, false), FilePanelPurpose::importImages);
    EXPECT_EQ(purposeOf(FileKind::jpeg, true), FilePanelPurpose::exportJPEG);
}

} // namespace
} // namespace lv::ui
