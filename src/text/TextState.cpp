#include "text/TextState.h"

namespace lv {

namespace {

constexpr EditKind textDraftEdit{
    .name = "Text Draft",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::history,
    .settledAt = Settle::draftBeforeTargetChange,
    .settle = [](EditorSession& session) {
        TextState& text = textState(session);
        return !text.textDraft.get() || text.services.commitTextDraft(session);
    },
};

bool dropTextDraft(EditorSession& session)
{
    auto& draft = textState(session).textDraft;
    if (!draft.get()) return true;
    if (!session.document() || draft.get()->documentID != session.document()->id) return false;
    draft.set(std::nullopt);
    return true;
}

void colorWholeDraft(EditorSession& session, TextRange, const PaletteColor& color)
{
    TextState& text = textState(session);
    if (const auto& draft = text.textDraft.get()) {
        TextDraft changed = *draft;
        changed.style.red = color.red;
        changed.style.green = color.green;
        changed.style.blue = color.blue;
        changed.style.colorRuns.reset();
        text.textDraft.set(std::move(changed));
    }
    LayerTextStyle defaults = text.textDefaults.get();
    defaults.red = color.red;
    defaults.green = color.green;
    defaults.blue = color.blue;
    text.textDefaults.set(std::move(defaults));
}

void restoreDraftColor(EditorSession& session, const LayerTextStyle& saved)
{
    TextState& text = textState(session);
    if (const auto& draft = text.textDraft.get()) {
        TextDraft changed = *draft;
        changed.style.red = saved.red;
        changed.style.green = saved.green;
        changed.style.blue = saved.blue;
        if (changed.style.content == saved.content) changed.style.colorRuns = saved.colorRuns;
        text.textDraft.set(std::move(changed));
    }
    LayerTextStyle defaults = text.textDefaults.get();
    defaults.red = saved.red;
    defaults.green = saved.green;
    defaults.blue = saved.blue;
    text.textDefaults.set(std::move(defaults));
}

TextServices leastServices()
{
    TextServices s;
    s.commitTextDraft = dropTextDraft;
    s.setTextColor = colorWholeDraft;
    s.restoreTextColor = restoreDraftColor;
    s.editTextAt = [](EditorSession&, gfx::Point) { return false; };
    s.beginTextDraft = [](EditorSession&, const gfx::Rect&, bool) {};
    s.editActiveTextLayer = [](EditorSession&) {};
    s.draftShownTransform = [](const EditorSession& session) -> std::optional<LayerTransform> {
        if (const auto& draft = textState(session).textDraft.get()) return draft->transform;
        return std::nullopt;
    };
    return s;
}

} // namespace

TextState::TextState(EditorSession& session) : textDraft(session, textDraftEdit), services(leastServices()) {}

void cancelTextDraft(EditorSession& session)
{
    textState(session).textDraft.set(std::nullopt);
    auto& request = session.notices.canvasFocusRequest;
    request.set(request.get() + 1);
}

} // namespace lv
