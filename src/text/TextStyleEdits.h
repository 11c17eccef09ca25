#pragma once
// Formatting edits of text: each changes one aspect of a style and lands in
// one place, the open text draft (an editable active text layer is opened as
// a draft first) or, without one, the defaults for new text. A change after
// which the style is no longer valid is dropped without a word. None records
// an undo step: the draft becomes one when it is committed.

#include "model/LayerText.h"
#include "model/PaletteColor.h"
#include "text/TextEdits.h"

#include <functional>
#include <string>

namespace lv {

class EditorSession;

// The numeric fields of a style a control may write directly.
enum class TextStyleField : uint8_t { fontSize, tracking, leading };

// Colours the range (a caret or the whole text: the base colour, dropping the colour runs).
void setTextColor(EditorSession& session, TextRange range, const PaletteColor& color);
// The saved base colour, and its colour runs while the text is still the saved one.
void restoreTextColor(EditorSession& session, const LayerTextStyle& saved);
// Sets the font of the range (a caret or the whole text: the base font).
void setTextFontName(EditorSession& session, const std::string& fontName, TextRange range);
// The size limited to 1...2000.
void setTextFontSize(EditorSession& session, double size);
void setTextAlignment(EditorSession& session, TextAlignment alignment);
void setTextTracking(EditorSession& session, double tracking);
void decreaseTextTracking(EditorSession& session, double step);
void increaseTextTracking(EditorSession& session, double step);
// A typed leading limited to 0...5000; 0 is automatic.
void setTextLeading(EditorSession& session, double leading);
// A scrubbed leading: negative values become 0, nothing above is limited.
void scrubTextLeading(EditorSession& session, double leading);
// One step tighter, never below 1 (automatic leading starts from 1.2 × the size).
void tightenTextLeading(EditorSession& session, double step);
void loosenTextLeading(EditorSession& session, double step);
// Writes one numeric field as it is.
void setTextStyleValue(EditorSession& session, TextStyleField field, double value);
// Any change of the style.
void updateTextStyle(EditorSession& session, const std::function<void(LayerTextStyle&)>& change);

// The font of the UTF-16 unit at `offset` (its run's, else the base font).
std::string fontNameAtOffset(const LayerTextStyle& style, int64_t offset);
// The one font of every unit of the range; empty when the range mixes fonts.
std::string uniformFontName(const LayerTextStyle& style, TextRange range);
// The font the type controls show for a draft's selection: the range's one
// font (empty when mixed), or for a caret the font of the unit before it (of
// the first unit at the start).
std::string shownFontName(const LayerTextStyle& style, TextRange selection);

// The field's value in a style.
double textStyleValue(const LayerTextStyle& style, TextStyleField field);

} // namespace lv
