/*
 * Provides stand-alone behaviour for a session that has no feature engines installed. The text,
 * colour, corner and filter services change the session's state directly, while services that
 * would have to render do nothing or return nothing. The alert presenter is left null.
 */
#include "session/SessionServices.h"

#include "session/EditorSession.h"

#include <cmath>

namespace lv {

namespace {

bool dropTextDraft(EditorSession& session)
{
    const auto& draft = session.text.textDraft.get();
    if (!draft) return true;
    if (!session.document() || draft->documentID != session.document()->id) return false;
    session.setTextDraft(std::nullopt);
    return true;
}

// The range is ignored and the whole draft takes the colour. Its colour runs are dropped, since
// they would keep their old colours over parts of the text. The defaults change even when no draft
// is open.
void colorWholeDraft(EditorSession& session, TextRange, const PaletteColor& color)
{
    if (const auto& draft = session.text.textDraft.get()) {
        TextDraft changed = *draft;
        changed.style.red = color.red;
        changed.style.green = color.green;
        changed.style.blue = color.blue;
        changed.style.colorRuns.reset();
        session.setTextDraft(std::move(changed));
    }
    LayerTextStyle defaults = session.text.textDefaults.get();
    defaults.red = color.red;
    defaults.green = color.green;
    defaults.blue = color.blue;
    session.text.textDefaults.set(std::move(defaults));
}

void restoreDraftColor(EditorSession& session, const LayerTextStyle& saved)
{
    if (const auto& draft = session.text.textDraft.get()) {
        TextDraft changed = *draft;
        changed.style.red = saved.red;
        changed.style.green = saved.green;
        changed.style.blue = saved.blue;
        // The runs belong to the saved text, so they come back only while the content is the same;
        // otherwise the draft keeps the runs it has now.
        if (changed.style.content == saved.content) changed.style.colorRuns = saved.colorRuns;
        session.setTextDraft(std::move(changed));
    }
    LayerTextStyle defaults = session.text.textDefaults.get();
    defaults.red = saved.red;
    defaults.green = saved.green;
    defaults.blue = saved.blue;
    session.text.textDefaults.set(std::move(defaults));
}

void revertFloating(EditorSession& session, const FloatingTransform& floating)
{
    // The document goes back first, so that the active layer is set against the layers it belongs
    // to. endChange comes last and closes the change that lifting the pixels opened. A null
    // `before` leaves the session without a document.
    session.project.document.set(floating.before ? std::optional<CanvasDocument>(*floating.before) : std::nullopt);
    session.setActiveLayerID(floating.beforeActive);
    session.endChange();
}

void replaceCorners(EditorSession& session, const std::array<gfx::Point, 4>& corners)
{
    // All four corners are checked before anything is assigned, so one infinite, NaN or too
    // distant coordinate leaves the old corners whole. A coordinate of exactly maxTransformOrigin
    // still passes.
    for (const gfx::Point& p : corners)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > maxTransformOrigin ||
            std::fabs(p.y) > maxTransformOrigin)
            return;
    if (!session.transform.transformEdit.get()) return;
    session.transform.transformEdit.modify([&](std::optional<TransformEdit>& edit) { edit->corners = corners; });
}

void storeFilterSettings(EditorSession& session, const FilterSettings& settings, bool preview)
{
    const auto& edit = session.adjust.filterEdit.get();
    if (!edit) return;
    // The edit is changed in place behind its pointer, so the change goes through modify, which
    // lets the field give its notice. With no edit open, neither the edit nor filterSettings
    // changes.
    session.adjust.filterEdit.modify([&](std::shared_ptr<FilterEdit>& e) {
        e->settings = settings;
        e->preview = preview;
    });
    session.adjust.filterSettings.set(settings);
}

} // namespace

SessionServices leastSessionServices()
{
    SessionServices s;
    s.commitTextDraft = dropTextDraft;
    s.setTextColor = colorWholeDraft;
    s.restoreTextColor = restoreDraftColor;
    s.rerenderShapeLayer = [](EditorSession&, size_t) {};
    s.rebuildGradientFill = [](EditorSession&) {};
    s.startGradientCommit = [](EditorSession&) {};
    s.preparePaintingPipeline = [] {};
    // Nothing here can draw the floating pixels into a layer, so committing them puts the document
    // back, which also closes the open history change.
    s.commitFloatingTransform = [](EditorSession& session, const TransformEdit&, const FloatingTransform& floating) {
        revertFloating(session, floating);
    };
    s.revertFloatingTransform = revertFloating;
    s.commitDistort = [](EditorSession&, const TransformEdit&) {};
    s.setDistortCorners = replaceCorners;
    s.updateFilterSettings = storeFilterSettings;
    s.sampleDocumentPixel = [](EditorSession&, int64_t, int64_t) -> std::optional<std::array<uint8_t, 4>> {
        return std::nullopt;
    };
    return s;
}

} // namespace lv
