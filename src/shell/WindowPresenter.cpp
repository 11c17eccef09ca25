#include "shell/WindowPresenter.h"

#include "ui/document/DocumentSizeSheets.h"
#include "ui/document/JPEGExportSheet.h"
#include "ui/guides/GridSettingsSheet.h"
#include "ui/widgets/Dialogs.h"

#include <QDialog>

namespace lv {

QCoro::Task<size_t> WindowPresenter::presentAlert(Alert alert)
{
    auto presenting = ui::presentAlert(window_, std::move(alert));
    const size_t answer = co_await presenting;
    co_return answer;
}

QCoro::Task<std::vector<std::filesystem::path>> WindowPresenter::chooseFilesToOpen(OpenPanel panel)
{
    auto choosing = ui::chooseFilesToOpen(window_, std::move(panel), window_ && session_ ? session_() : nullptr);
    auto chosen = co_await choosing;
    co_return chosen;
}

QCoro::Task<std::optional<std::filesystem::path>> WindowPresenter::chooseSaveLocation(SavePanel panel)
{
    auto choosing = ui::chooseSaveLocation(window_, std::move(panel), window_ && session_ ? session_() : nullptr);
    auto chosen = co_await choosing;
    co_return chosen;
}

bool WindowPresenter::hasAttachedSheet() const
{
    if (!window_) return false;
    for (QDialog* dialog : window_->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal) return true;
    return false;
}

QCoro::Task<std::optional<std::vector<uint8_t>>> WindowPresenter::jpegExportSheet(const ExportRaster& raster)
{
    // The callback reaches into the window: not once the window is gone.
    auto session = window_ && session_ ? session_() : nullptr;
    if (!session) co_return std::nullopt;
    auto showing = ui::runJPEGExportSheet(window_, raster, std::move(session));
    auto data = co_await showing;
    co_return data;
}

QCoro::Task<std::optional<GridSettings>> WindowPresenter::gridSettingsSheet(GridSettings current,
                                                                           std::function<void(const GridSettings&)> preview)
{
    // The callback reaches into the window: not once the window is gone.
    auto session = window_ && session_ ? session_() : nullptr;
    if (!session) co_return std::nullopt;
    auto showing = ui::runGridSettingsSheet(window_, std::move(session), current, std::move(preview));
    auto chosen = co_await showing;
    co_return chosen;
}

QCoro::Task<std::optional<CanvasSizeOptions>> WindowPresenter::canvasSizeSheet(CanvasSizeDraft draft)
{
    auto session = window_ && session_ ? session_() : nullptr;
    if (!session) co_return std::nullopt;
    auto showing = ui::runCanvasSizeSheet(window_, std::move(session), draft);
    auto chosen = co_await showing;
    co_return chosen;
}

QCoro::Task<std::optional<ImageSizeOptions>> WindowPresenter::imageSizeSheet(int64_t width, int64_t height,
                                                                             double resolution)
{
    auto session = window_ && session_ ? session_() : nullptr;
    if (!session) co_return std::nullopt;
    auto showing = ui::runImageSizeSheet(window_, std::move(session), ui::ImageSizeForm::of(width, height, resolution));
    auto chosen = co_await showing;
    co_return chosen;
}

QCoro::Task<std::optional<TrimOptions>> WindowPresenter::trimSheet()
{
    auto session = window_ && session_ ? session_() : nullptr;
    if (!session) co_return std::nullopt;
    auto showing = ui::runTrimSheet(window_, std::move(session));
    auto chosen = co_await showing;
    co_return chosen;
}

} // namespace lv
