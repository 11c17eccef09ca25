/*
 * Ties the open text draft to the session's edit rules and fills each new state's service table
 * with the text engine's commands; settling a draft goes through that same table, so a replaced
 * commit function takes effect there too.
 */
#include "text/TextState.h"

#include "platform/gfx/Thumbnail.h"
#include "text/TextDraftPlacement.h"
#include "text/TextDrafts.h"
#include "text/TextStyleEdits.h"

namespace lv {

namespace {

constexpr EditKind textDraftEdit{
    .name = "Text Draft",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::history,
    .settledAt = Settle::draftBeforeTargetChange,
    .settle = [](EditorSession& session) {
        TextState& text = textState(session);
        // With no draft open there is nothing to settle, so this gives true without calling the
        // service; otherwise the commit's own result decides, and false means the draft is still
        // open.
        return !text.textDraft.get() || text.services.commitTextDraft(session);
    },
};

TextServices textServices()
{
    TextServices s;
    s.commitTextDraft = commitOpenTextDraft;
    s.setTextColor = [](EditorSession& session, TextRange range, const PaletteColor& color) {
        setTextColor(session, range, color);
    };
    s.restoreTextColor = restoreTextColor;
    s.editActiveTextLayer = editActiveTextLayer;
    s.draftShownTransform = [](const EditorSession& session) -> std::optional<LayerTransform> {
        const auto& draft = textState(session).textDraft.get();
        if (!draft) return std::nullopt;
        return shownTextTransform(session, *draft);
    };
    s.makeThumbnail = [](const gfx::Image& image) { return gfx::makeThumbnail(image); };
    return s;
}

} // namespace

// textDraft is built before services, following their declaration order; the settle callback reads
// services through the session only when it runs.
TextState::TextState(EditorSession& session) : textDraft(session, textDraftEdit), services(textServices()) {}

} // namespace lv
