#pragma once
// The text feature's state: the draft being typed and the style new text
// starts with; and what the feature asks of the text engine built on top of it.

#include "model/LayerText.h"
#include "model/LayerTransform.h"
#include "model/PaletteColor.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Tracked.h"
#include "platform/gfx/Geometry.h"
#include "text/TextEdits.h"

#include <functional>
#include <optional>

namespace lv {

// Replaceable functions; a new state starts with the least behaviour each
// needs, and the text engine installs its own when a tab is set up.
struct TextServices {
    // Ends the inline text edit; false means the caller must stop. The least
    // form answers false for a draft of another document and otherwise drops
    // the draft and answers true.
    std::function<bool(EditorSession&)> commitTextDraft;
    // Colours a range of the open text draft (or the active text layer).
    std::function<void(EditorSession&, TextRange, const PaletteColor&)> setTextColor;
    // Puts back the colours of a saved style on the draft or text layer.
    std::function<void(EditorSession&, const LayerTextStyle&)> restoreTextColor;
    // A type-tool press at a document point: keeps editing inside the open
    // draft or opens a text layer under it; false when neither, and the
    // canvas then lets the user drag out a new text box.
    std::function<bool(EditorSession&, gfx::Point)> editTextAt;
    // Opens a draft for new text: point text at the box's origin, or box text.
    std::function<void(EditorSession&, const gfx::Rect& box, bool pointText)> beginTextDraft;
    // Opens a draft for the active text layer (switching to the type tool).
    std::function<void(EditorSession&)> editActiveTextLayer;
    // Where the inline editor shows the draft now; none without a draft.
    std::function<std::optional<LayerTransform>(const EditorSession&)> draftShownTransform;
};

struct TextState {
    explicit TextState(EditorSession& session);

    // Another target first ends it through commitTextDraft, which may refuse.
    OpenEdit<std::optional<TextDraft>, Notice::always> textDraft;
    Tracked<LayerTextStyle> textDefaults;
    TextServices services;
};

inline TextState& textState(EditorSession& session) { return session.state<TextState>(); }
inline const TextState& textState(const EditorSession& session) { return session.state<TextState>(); }

// Closes the draft without committing it and gives the keyboard back to the canvas.
void cancelTextDraft(EditorSession& session);

} // namespace lv
