#include "filters/FilterState.h"

#include "detail/AdjustmentHosting.h"
#include "filters/CameraRawHosting.h"
#include "filters/FilterCommands.h"

namespace lv {

namespace {

// Its preview holds state about the document it started on; a prepared
// preview may show the layer in a larger frame than its own.
constexpr EditKind openFilter{
    .name = "Filter",
    .blocks = Blocks::projectOperations | Blocks::documentEdits | Blocks::guides,
    .previewFrame = [](const EditorSession& session, const Uuid& layerID) -> std::optional<LayerTransform> {
        const auto& filter = filterState(session).filterEdit.get();
        if (filter && filter->layerID == layerID && filter->preview && filter->preparedPreview)
            return filter->preparedTransform;
        return std::nullopt;
    },
};

} // namespace

FilterState::FilterState(EditorSession& session) : filterEdit(session, openFilter)
{
    services.updateFilterSettings = updateFilterSettings;
    const auto nothingAt = [](EditorSession&, gfx::Point) {};
    services.sampleCameraRawWhiteBalance = nothingAt;
    services.sampleCameraRawPointColor = nothingAt;
    services.sampleCameraRawDefringe = nothingAt;
    services.beginCameraRawGuide = nothingAt;
    services.updateCameraRawGuide = nothingAt;
    services.finishCameraRawGuide = [](EditorSession&) {};
    services.beginCameraRawDrag = nothingAt;
    services.updateCameraRawDrag = nothingAt;
    services.cameraRawReadout = [](EditorSession&, std::optional<gfx::Point>) {};
    installCameraRawServices(services);
    services.canContentAwareFill = canContentAwareFill;
    services.beginFilter = [](EditorSession& s, FilterKind kind) { beginFilter(s, kind); };
    detail::hostAdjustmentEdits(session);
}

FilterState::~FilterState()
{
    // Whatever waits on the open edit learns that it is gone.
    if (const auto& edit = filterEdit.get()) {
        if (edit->previewTask) edit->previewTask->cancel();
        if (edit->growTask) edit->growTask->cancel();
        edit->previewDone->resumeAll(false);
        edit->growthDone->resumeAll(false);
    }
}

} // namespace lv
