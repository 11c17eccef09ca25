#pragma once
// The file commands' alerts, panels and sheets as dialogs of one window (or
// of the application, without a window).

#include "project/ProjectPresenter.h"

#include <QPointer>
#include <QWidget>

namespace lv {

class WindowPresenter final : public ProjectPresenter {
public:
    explicit WindowPresenter(QWidget* window) : window_(window) {}

    QCoro::Task<size_t> presentAlert(Alert alert) override;
    QCoro::Task<std::vector<std::filesystem::path>> chooseFilesToOpen(OpenPanel panel) override;
    QCoro::Task<std::optional<std::filesystem::path>> chooseSaveLocation(SavePanel panel) override;
    bool hasAttachedSheet() const override;
    // Not built yet: nothing, as if cancelled.
    QCoro::Task<std::optional<std::vector<uint8_t>>> jpegExportSheet(const ExportRaster& raster) override;
    QCoro::Task<std::optional<GridSettings>> gridSettingsSheet(GridSettings current,
                                                              std::function<void(const GridSettings&)> preview) override;
    // Whether the sheets above exist; their commands are disabled until then.
    static constexpr bool hasJPEGExportSheet = false;
    static constexpr bool hasGridSettingsSheet = false;

private:
    QPointer<QWidget> window_;
};

} // namespace lv
