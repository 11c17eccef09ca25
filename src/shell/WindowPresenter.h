#pragma once
// The file commands' alerts, panels and sheets as dialogs of one window (or
// of the application, without a window).

#include "project/ProjectPresenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace lv {

class EditorSession;

class WindowPresenter final : public ProjectPresenter {
public:
    // `session` names the tab whose command asks (the selected one): the
    // sheets hold it while they show and take their settings, clock and
    // colour picker from it.
    explicit WindowPresenter(QWidget* window, std::function<std::shared_ptr<EditorSession>()> session = {})
        : window_(window), session_(std::move(session))
    {
    }

    QCoro::Task<size_t> presentAlert(Alert alert) override;
    QCoro::Task<std::vector<std::filesystem::path>> chooseFilesToOpen(OpenPanel panel) override;
    QCoro::Task<std::optional<std::filesystem::path>> chooseSaveLocation(SavePanel panel) override;
    bool hasAttachedSheet() const override;
    // Both answer nothing, as if cancelled, without a session.
    QCoro::Task<std::optional<std::vector<uint8_t>>> jpegExportSheet(const ExportRaster& raster) override;
    QCoro::Task<std::optional<GridSettings>> gridSettingsSheet(GridSettings current,
                                                              std::function<void(const GridSettings&)> preview) override;
    QCoro::Task<std::optional<CanvasSizeOptions>> canvasSizeSheet(CanvasSizeDraft draft) override;
    QCoro::Task<std::optional<ImageSizeOptions>> imageSizeSheet(int64_t width, int64_t height,
                                                                double resolution) override;
    QCoro::Task<std::optional<TrimOptions>> trimSheet() override;

private:
    QPointer<QWidget> window_;
    std::function<std::shared_ptr<EditorSession>()> session_;
};

} // namespace lv
