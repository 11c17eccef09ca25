#include "text/TextInput.h"

#include "model/LayerTextRuns.h"

#include <algorithm>

namespace lv {

TextRange clampedTextRange(TextRange range, int64_t length)
{
    const int64_t location = std::clamp<int64_t>(range.location, 0, length);
    return {location, std::clamp<int64_t>(range.length, 0, length - location)};
}

std::optional<TextDraft> draftAfterReplacement(const TextDraft& draft, TextRange range, const QString& replacement,
                                               TextRange selection)
{
    QString text = QString::fromStdString(draft.style.content);
    const TextRange r = clampedTextRange(range, text.size());
    if (text.size() - r.length + replacement.size() > maxTextUtf16Length) return std::nullopt;
    TextDraft changed = draft;
    if (changed.style.colorRuns || changed.style.fontRuns)
        adjustTextRunsForReplacement(changed.style, r.location, r.length, replacement.size());
    text.replace(qsizetype(r.location), qsizetype(r.length), replacement);
    changed.style.content = text.toStdString();
    if (!changed.style.isValid()) {
        changed.style.colorRuns.reset();
        changed.style.fontRuns.reset();
    }
    changed.selection = clampedTextRange(selection, text.size());
    return changed;
}

} // namespace lv
