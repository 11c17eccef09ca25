#include "project/CropCommand.h"

#include "platform/system/Await.h"
#include "project/CanvasResizer.h"
#include "project/ProjectFileState.h"
#include "project/ProjectSnapshots.h"
#include "session/EditorSession.h"
#include "transform/TransformState.h"

#include <cmath>

namespace lv {

QCoro::Task<> cropToRect(EditorSession& session)
{
    TransformState& transform = transformState(session);
    const auto rect = transform.cropRect.get();
    if (!session.isIdle() || !rect || !isValidCropRect(*rect)) co_return;
    const auto snapshot = makeProjectSnapshot(session);
    if (!snapshot) co_return;
    const std::weak_ptr<bool> alive = projectFileState(session).lifetime;
    session.setIsProjectBusy(true);
    CanvasSizeOptions options;
    options.width = static_cast<int64_t>(std::trunc(rect->width()));
    options.height = static_cast<int64_t>(std::trunc(rect->height()));
    options.anchor = 4;
    options.contentOffset = gfx::Point{-rect->minX(), -rect->minY()};
    using Outcome = Expected<ProjectSnapshot, DocumentOperationError>;
    auto resizing = runOn(CanvasResizer::worker(), [snapshot = *snapshot, options]() -> Outcome {
        return CanvasResizer::resize(snapshot, options);
    });
    const Outcome result = co_await resizing;
    if (alive.expired()) co_return;
    session.setIsProjectBusy(false);
    if (!result) {
        transformState(session).cropError.set(result.error().message());
        co_return;
    }
    transformState(session).cropRect.set(std::nullopt);
    applyResizedProject(session, *result, "Crop");
}

void installCropCommand(EditorSession& session)
{
    transformState(session).services.commitCrop = [](EditorSession& s) { cropToRect(s); };
}

} // namespace lv
