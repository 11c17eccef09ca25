#pragma once
// The sheets that bring a document into the tab, as the session holds them:
// New Document, the importer and its running import, an import's error, and
// the sheet that lists what a Photoshop file needs converted. Each keeps the
// session from being idle while it is open.

#include "session/EditorSession.h"
#include "session/OpenEdits.h"

#include <optional>
#include <string>

namespace lv {

struct ImportState {
    explicit ImportState(EditorSession& session);

    OpenEdit<bool> showsNewDocument;
    OpenEdit<bool> showsImporter;
    OpenEdit<bool> isImporting;
    OpenEdit<std::optional<std::string>> importError;
    OpenEdit<bool> showsConversionSheet;
    // The start screen of the first tab does not offer the size of a picture
    // on the clipboard; it clears the flag when it sees it.
    Tracked<bool> skipsInitialClipboardCanvasSize{false};
};

inline ImportState& importState(EditorSession& session) { return session.state<ImportState>(); }
inline const ImportState& importState(const EditorSession& session) { return session.state<ImportState>(); }

} // namespace lv
