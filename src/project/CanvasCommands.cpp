#include "project/CanvasCommands.h"

#include "platform/system/Await.h"
#include "project/ImageExporter.h"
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

QCoro::Task<Outcome> canvasResizing(ProjectSnapshot snapshot, CanvasSizeOptions options)
{
    auto running = runOn(CanvasResizer::worker(), [snapshot = std::move(snapshot), options]() -> Outcome {
        auto resized = CanvasResizer::resize(snapshot, options);
        if (!resized) return unexpected(std::move(resized).error());
        return std::optional<ProjectSnapshot>(std::move(*resized));
    });
    Outcome result = co_await running;
    co_return result;
}

QCoro::Task<Outcome> imageResizing(ProjectSnapshot snapshot, ImageSizeOptions options)
{
    auto running = runOn(ImageResizer::worker(), [snapshot = std::move(snapshot), options]() -> Outcome {
        auto resized = ImageResizer::resize(snapshot, options);
        if (!resized) return unexpected(std::move(resized).error());
        return std::optional<ProjectSnapshot>(std::move(*resized));
    });
    Outcome result = co_await running;
    co_return result;
}

// Flattened on the exporter's worker, judged and cut on the canvas
// resizer's: a large picture is never scanned on the main thread.
QCoro::Task<Outcome> trimming(ProjectSnapshot snapshot, TrimOptions options)
{
    using Flat = Expected<gfx::ImageRef, DocumentOperationError>;
    auto flattening = runOn(ImageExporter::worker(), [snapshot]() -> Flat {
        auto flat = ImageExporter::flatten(snapshot);
        if (!flat) return unexpected(std::move(flat).error());
        return std::move(flat->image);
    });
    const Flat flat = co_await flattening;
    if (!flat) co_return unexpected(flat.error());
    auto cutting = runOn(CanvasResizer::worker(), [snapshot = std::move(snapshot), picture = *flat, options]() -> Outcome {
        return ImageTrim::trimmed(snapshot, *picture, options);
    });
    Outcome result = co_await cutting;
    co_return result;
}

} // namespace

QCoro::Task<> finishCanvasSize(EditorSession& session, CanvasSizeOptions options)
{
    auto finishing = finishOperation(session, "Canvas Size", "Couldn\u2019t change canvas size",
                                     [options](ProjectSnapshot s) { return canvasResizing(std::move(s), options); });
    co_await finishing;
}

QCoro::Task<> finishImageSize(EditorSession& session, ImageSizeOptions options)
{
    auto finishing = finishOperation(session, "Image Size", "Couldn\u2019t resize the image",
                                     [options](ProjectSnapshot s) { return imageResizing(std::move(s), options); });
    co_await finishing;
}

QCoro::Task<> finishTrim(EditorSession& session, TrimOptions options)
{
    auto finishing = finishOperation(session, "Trim", "Couldn\u2019t trim image",
                                     [options](ProjectSnapshot s) { return trimming(std::move(s), options); });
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

QCoro::Task<> trim(EditorSession& session, TrimOptions options)
{
    auto running = withGate(session, finishTrim, std::move(options));
    co_await running;
}

} // namespace lv
