#include "filters/FilterState.h"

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

void storeFilterSettings(EditorSession& session, const FilterSettings& settings, bool preview)
{
    FilterState& filters = filterState(session);
    if (!filters.filterEdit.get()) return;
    filters.filterEdit.modify([&](std::shared_ptr<FilterEdit>& e) {
        e->settings = settings;
        e->preview = preview;
    });
    filters.filterSettings.set(settings);
}

} // namespace

FilterState::FilterState(EditorSession& session) : filterEdit(session, openFilter)
{
    services.updateFilterSettings = storeFilterSettings;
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
    services.canContentAwareFill = [](const EditorSession&) { return false; };
    services.beginFilter = [](EditorSession&, FilterKind) {};
}

} // namespace lv
