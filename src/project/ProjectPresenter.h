#pragma once
// What the file commands ask of the window they belong to: alerts, open and
// save panels and sheets. The shell implements it with dialogs that are
// modal to the project window; tests script it. Each call returns when the
// user has answered.

#include "guides/LayoutGrid.h"
#include "project/CanvasResizer.h"
#include "project/ImageResizer.h"
#include "project/ImageTrim.h"
#include "session/Alerts.h"

#include <QCoro/QCoroTask>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lv {

struct ExportRaster;

enum class FileKind { project, png, jpeg, image };

struct OpenPanel {
    std::string title;           // "Open Project"
    FileKind kind = FileKind::project;
    bool allowsMultiple = false;
};

struct SavePanel {
    std::string title;           // "Save Project", "Export PNG", ...
    FileKind kind = FileKind::project;
    std::string proposedName;    // with its extension
};

struct GridSettings {
    LayoutGrid grid;
    GridAppearance appearance;
};

class ProjectPresenter {
public:
    virtual ~ProjectPresenter() = default;

    // A warning or a question; the index of the button pressed (the buttons
    // in the alert's order).
    virtual QCoro::Task<size_t> presentAlert(Alert alert) = 0;
    // The chosen files; empty when cancelled.
    virtual QCoro::Task<std::vector<std::filesystem::path>> chooseFilesToOpen(OpenPanel panel) = 0;
    // The chosen file; none when cancelled.
    virtual QCoro::Task<std::optional<std::filesystem::path>> chooseSaveLocation(SavePanel panel) = 0;

    // True while a sheet is shown on the window: a command does not stack a second.
    virtual bool hasAttachedSheet() const = 0;
    // The JPEG export sheet over a flattened picture: the encoded file, or none
    // when cancelled (or when the sheet is not available).
    virtual QCoro::Task<std::optional<std::vector<uint8_t>>> jpegExportSheet(const ExportRaster& raster) = 0;
    // The grid sheet, starting from `current`; `preview` receives every
    // change while it is open. The confirmed settings, or none when cancelled.
    virtual QCoro::Task<std::optional<GridSettings>> gridSettingsSheet(
        GridSettings current, std::function<void(const GridSettings&)> preview) = 0;
    // The sheets of Canvas Size, Image Size and Trim: the chosen options, or
    // none when cancelled (or when the sheet is not available).
    virtual QCoro::Task<std::optional<CanvasSizeOptions>> canvasSizeSheet(CanvasSizeDraft draft) = 0;
    virtual QCoro::Task<std::optional<ImageSizeOptions>> imageSizeSheet(int64_t width, int64_t height,
                                                                        double resolution) = 0;
    virtual QCoro::Task<std::optional<TrimOptions>> trimSheet() = 0;
};

} // namespace lv
