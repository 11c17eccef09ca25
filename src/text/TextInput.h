#pragma once
// Typing into a text draft: a replacement of a UTF-16 range of the draft's
// text, with the colour and font runs kept in step (new text takes the colour
// and font of the character before it), refused as a whole when the text
// would grow beyond 100,000 UTF-16 units.

#include "text/TextEdits.h"

#include <QString>

#include <optional>

namespace lv {

// The draft with [range) of its text replaced and the given selection; none
// when the result would be longer than the limit. Runs that the result makes
// invalid are dropped (the text itself is never lost).
std::optional<TextDraft> draftAfterReplacement(const TextDraft& draft, TextRange range, const QString& replacement,
                                               TextRange selection);

// The caret or selection clamped to a text of `length` UTF-16 units.
TextRange clampedTextRange(TextRange range, int64_t length);

} // namespace lv
