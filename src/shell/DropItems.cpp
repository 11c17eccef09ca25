#include "shell/DropItems.h"

#include "shell/ProjectWorkspace.h"
#include "ui/layers/LayerListModel.h"

#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QTemporaryFile>
#include <QUrl>

namespace lv {

std::vector<Uuid> draggedLayerIDs(const QMimeData& data)
{
    std::vector<Uuid> ids;
    if (!data.hasFormat(ui::layerRowMimeType)) return ids;
    const QString text = QString::fromUtf8(data.data(ui::layerRowMimeType));
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        if (auto id = Uuid::fromString(line.trimmed().toStdString())) ids.push_back(*id);
    return ids;
}

std::optional<Uuid> draggedLayerID(const QMimeData& data)
{
    const auto ids = draggedLayerIDs(data);
    return ids.empty() ? std::nullopt : std::optional<Uuid>(ids.front());
}

bool carriesDroppableItems(const QMimeData& data)
{
    return data.hasFormat(ui::layerRowMimeType) || data.hasUrls() || data.hasImage();
}

QCoro::Task<> receiveDroppedItems(std::shared_ptr<ProjectWorkspace> workspace, const QMimeData& data,
                                  std::optional<Uuid> into, std::optional<gfx::Point> at)
{
    // Everything is read now: the drag's data is gone once the drop returns.
    const auto layers = draggedLayerIDs(data);
    std::vector<std::filesystem::path> files;
    if (layers.empty()) {
        for (const QUrl& url : data.urls())
            if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
        if (files.empty() && data.hasImage()) {
            const QImage image = qvariant_cast<QImage>(data.imageData());
            QTemporaryFile file(QDir::tempPath() + "/Dropped Image XXXXXX.png");
            file.setAutoRemove(false);
            if (!image.isNull() && file.open() && image.save(&file, "PNG")) files.emplace_back(file.fileName().toStdString());
        }
    }
    for (const Uuid& id : layers) {
        auto copying = workspace->copyLayers({id}, into, at);
        co_await copying;
    }
    if (!files.empty()) {
        auto opening = workspace->openFiles(std::move(files), into, at);
        co_await opening;
    }
}

} // namespace lv
