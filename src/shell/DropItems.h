#pragma once
// What a drop on the window carries, and handing it to the workspace: layer
// rows are copied into the destination project one by one, files open as
// projects or are imported as images, and image data is saved to a
// temporary PNG first and imported like a file.

#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace lv {

class ProjectWorkspace;

// The layer ids of the dragged layer rows (text trimmed, one id a line); an
// unreadable row names no layer.
std::vector<Uuid> draggedLayerIDs(const QMimeData& data);
std::optional<Uuid> draggedLayerID(const QMimeData& data);
bool carriesDroppableItems(const QMimeData& data);

// `into`: the tab that receives the drop, none for a new tab; `at`: the
// point in that tab's document pixels.
QCoro::Task<> receiveDroppedItems(std::shared_ptr<ProjectWorkspace> workspace, const QMimeData& data,
                                  std::optional<Uuid> into, std::optional<gfx::Point> at);

} // namespace lv
