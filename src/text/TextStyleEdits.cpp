#include "text/TextStyleEdits.h"

#include "model/LayerTextRuns.h"
#include "session/EditorSession.h"
#include "text/TextDrafts.h"
#include "text/TextState.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

double effectiveLeading(const LayerTextStyle& style) { return style.leading > 0 ? style.leading : 1.2 * style.fontSize; }

// Opens a draft on an editable active text layer, applies the change to the
// draft or to the defaults, and keeps the result only when it is valid.
void editStyle(EditorSession& session, const std::function<void(LayerTextStyle&)>& change)
{
    TextState& text = textState(session);
    if (!text.textDraft.get())
        if (const ImageLayer* layer = session.activeLayer(); layer && isEditableTextLayer(*layer))
            editActiveTextLayer(session);
    if (const auto& draft = text.textDraft.get()) {
        TextDraft changed = *draft;
        change(changed.style);
        if (!changed.style.isValid()) return;
        text.textDraft.set(std::move(changed));
        return;
    }
    LayerTextStyle defaults = text.textDefaults.get();
    change(defaults);
    if (!defaults.isValid()) return;
    text.textDefaults.set(std::move(defaults));
}

double& fieldOf(LayerTextStyle& style, TextStyleField field)
{
    switch (field) {
    case TextStyleField::fontSize: return style.fontSize;
    case TextStyleField::tracking: return style.tracking;
    case TextStyleField::leading: break;
    }
    return style.leading;
}

} // namespace

double textStyleValue(const LayerTextStyle& style, TextStyleField field)
{
    switch (field) {
    case TextStyleField::fontSize: return style.fontSize;
    case TextStyleField::tracking: return style.tracking;
    case TextStyleField::leading: break;
    }
    return style.leading;
}

void setTextColor(EditorSession& session, TextRange range, const PaletteColor& color)
{
    editStyle(session, [&](LayerTextStyle& s) { applyTextColor(s, range.location, range.length, color); });
}

void restoreTextColor(EditorSession& session, const LayerTextStyle& saved)
{
    editStyle(session, [&](LayerTextStyle& s) {
        s.red = saved.red;
        s.green = saved.green;
        s.blue = saved.blue;
        s.colorRuns = s.content == saved.content ? saved.colorRuns : std::nullopt;
    });
}

void setTextFontName(EditorSession& session, const std::string& fontName, TextRange range)
{
    editStyle(session, [&](LayerTextStyle& s) { applyTextFontName(s, fontName, range.location, range.length); });
}

void setTextFontSize(EditorSession& session, double size)
{
    // NaN limits to neither end and is dropped as invalid.
    editStyle(session, [&](LayerTextStyle& s) { s.fontSize = std::clamp(size, 1.0, 2000.0); });
}

void setTextAlignment(EditorSession& session, TextAlignment alignment)
{
    editStyle(session, [&](LayerTextStyle& s) { s.alignment = alignment; });
}

void setTextTracking(EditorSession& session, double tracking)
{
    editStyle(session, [&](LayerTextStyle& s) { s.tracking = tracking; });
}

void decreaseTextTracking(EditorSession& session, double step)
{
    editStyle(session, [&](LayerTextStyle& s) { s.tracking -= step; });
}

void increaseTextTracking(EditorSession& session, double step)
{
    editStyle(session, [&](LayerTextStyle& s) { s.tracking += step; });
}

void setTextLeading(EditorSession& session, double leading)
{
    editStyle(session, [&](LayerTextStyle& s) { s.leading = std::clamp(leading, 0.0, 5000.0); });
}

void scrubTextLeading(EditorSession& session, double leading)
{
    editStyle(session, [&](LayerTextStyle& s) { s.leading = leading >= 0 ? leading : 0; });
}

void tightenTextLeading(EditorSession& session, double step)
{
    editStyle(session, [&](LayerTextStyle& s) { s.leading = std::max(effectiveLeading(s) - step, 1.0); });
}

void loosenTextLeading(EditorSession& session, double step)
{
    editStyle(session, [&](LayerTextStyle& s) { s.leading = effectiveLeading(s) + step; });
}

void setTextStyleValue(EditorSession& session, TextStyleField field, double value)
{
    editStyle(session, [&](LayerTextStyle& s) { fieldOf(s, field) = value; });
}

void updateTextStyle(EditorSession& session, const std::function<void(LayerTextStyle&)>& change)
{
    editStyle(session, change);
}

std::string fontNameAtOffset(const LayerTextStyle& style, int64_t offset)
{
    if (style.fontRuns)
        for (const LayerTextFontRun& run : *style.fontRuns)
            if (offset >= run.location && offset < run.location + run.length) return run.fontName;
    return style.fontName;
}

std::string uniformFontName(const LayerTextStyle& style, TextRange range)
{
    const std::string first = fontNameAtOffset(style, range.location);
    if (!style.fontRuns) return first;
    const int64_t end = range.location + std::max<int64_t>(range.length, 1);
    // The range mixes fonts when a run boundary lies strictly inside it.
    for (const LayerTextFontRun& run : *style.fontRuns)
        for (const int64_t edge : {run.location, run.location + run.length})
            if (edge > range.location && edge < end) {
                if (fontNameAtOffset(style, edge) != first) return {};
            }
    return first;
}

std::string shownFontName(const LayerTextStyle& style, TextRange selection)
{
    if (selection.length > 0) return uniformFontName(style, selection);
    return fontNameAtOffset(style, selection.location > 0 ? selection.location - 1 : 0);
}

} // namespace lv
