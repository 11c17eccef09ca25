#pragma once
// The text feature's state: the draft being typed and the style new text
// starts with; and what the feature asks of the text engine built on top of it.

#include "model/LayerText.h"
#include "model/LayerTransform.h"
#include "model/PaletteColor.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Tracked.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "text/TextEdits.h"

#include <functional>
#include <optional>
#include <utility>

namespace lv {

// What other features call through the state; a new state holds the text
// engine's own commands (TextDrafts.h, TextStyleEdits.h), and a test may
// replace them.
struct TextServices {
    // Ends the open text draft by committing it; false means the caller must
    // stop (the draft is still open).
    std::function<bool(EditorSession&)> commitTextDraft;
    // Colours a range of the open text draft (or the active text layer, or
    // the defaults for new text).
    std::function<void(EditorSession&, TextRange, const PaletteColor&)> setTextColor;
    // Puts back the colours of a saved style on the draft or the defaults.
    std::function<void(EditorSession&, const LayerTextStyle&)> restoreTextColor;
    // Opens a draft for the active text layer (switching to the type tool).
    std::function<void(EditorSession&)> editActiveTextLayer;
    // Where the draft is shown now; none without a draft.
    std::function<std::optional<LayerTransform>(const EditorSession&)> draftShownTransform;
    // The layer list's thumbnail of a text picture.
    std::function<Expected<gfx::ImageRef, gfx::ImageError>(const gfx::Image&)> makeThumbnail;
};

struct TextState {
    explicit TextState(EditorSession& session);

    // Another target first ends it through commitTextDraft, which may refuse.
    OpenEdit<std::optional<TextDraft>, Notice::always> textDraft;
    Tracked<LayerTextStyle> textDefaults;
    // The draft's style before the first font shown by the font picker; not observed.
    std::optional<LayerTextStyle> fontPreviewOriginal;
    // The last point-text style measured for the draft's box, and its size.
    mutable std::optional<std::pair<LayerTextStyle, gfx::Size>> measuredPointText;
    TextServices services;
};

inline TextState& textState(EditorSession& session) { return session.state<TextState>(); }
inline const TextState& textState(const EditorSession& session) { return session.state<TextState>(); }

// Closes the draft without committing it and gives the keyboard back to the canvas.
void cancelTextDraft(EditorSession& session);

} // namespace lv
