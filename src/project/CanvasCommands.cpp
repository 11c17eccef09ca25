#include "project/CanvasCommands.h"

#include "platform/system/Await.h"
#include "project/ProjectFileState.h"
#include "project/ProjectOperation.h"
#include "project/ProjectSnapshots.h"
#include "session/Alerts.h"
#include "session/EditorSession.h"

namespace lv {

namespace {

// What the awaited work gives and what is awaited are named variables: GCC 12
// mishandles temporaries with destructors inside a co_await expression.

void showFailure(EditorSession& session, const char* title, const DocumentOperationError& error)
{
    if (error.isCancellation() || !session.services.alerts) return;
    session.services.alerts->present(Alert{title, error.message(), {"OK"}});
}

// The shared road of the three commands, for a caller that holds the gate.
template <class Work>
QCoro::Task<> finishOperation(EditorSession& session, const char* undoName, const char* failureTitle, Work work)
{
    const auto snapshot = makeProjectSnapshot(session);
    if (!snapshot) {
        endProjectOperation(session);
        co_return;
    }
    const std::weak_ptr<bool> alive = projectFileState(session).lifetime;
    auto running = work(*snapshot);
    auto result = co_await running;
    if (alive.expired()) co_return; // the tab closed meanwhile
    if (!result) showFailure(session, failureTitle, result.error());
    else if (*result) applyResizedProject(session, **result, undoName);
    endProjectOperation(session);
}

template <class Finish, class Options>
QCoro::Task<> withGate(EditorSession& session, Finish finish, Options options)
{
    if (!session.document() || !beginProjectOperation(session)) co_return;
    auto finishing = finish(session, std::move(options));
    co_await finishing;
}

using Outcome = Expected<std::optional<ProjectSnapshot>, DocumentOperationError>;

} // namespace

QCoro::Task<> finishCanvasSize(EditorSession& session, CanvasSizeOptions options)
{
    auto finishing = finishOperation(session, "Canvas Size", "Couldn\u2019t change canvas size",
                                     [options](ProjectSnapshot snapshot) {
                                         return runOn(CanvasResizer::worker(), [snapshot = std::move(snapshot), options]() -> Outcome {
                                             auto resized = CanvasResizer::resize(snapshot, options);
                                             if (!resized) return unexpected(std::move(resized).error());
                                             return std::optional<ProjectSnapshot>(std::move(*resized));
                                         });
                                     });
    co_await finishing;
}

QCoro::Task<> finishImageSize(EditorSession& session, ImageSizeOptions options)
{
    auto finishing = finishOperation(session, "Image Size", "Couldn\u2019t resize the image",
                                     [options](ProjectSnapshot snapshot) {
                                         return runOn(ImageResizer::worker(), [snapshot = std::move(snapshot), options]() -> Outcome {
                                             auto resized = ImageResizer::resize(snapshot, options);
                                             if (!resized) return unexpected(std::move(resized).error());
                                             return std::optional<ProjectSnapshot>(std::move(*resized));
                                         });
                                     });
    co_await finishing;
}

QCoro::Task<> canvasSize(EditorSession& session, CanvasSizeOptions options)
{
    auto running = withGate(session, finishCanvasSize, std::move(options));
    co_await running;
}

QCoro::Task<> imageSize(EditorSession& session, ImageSizeOptions options)
{
    auto running = withGate(session, finishImageSize, std::move(options));
    co_await running;
}

} // namespace lv
