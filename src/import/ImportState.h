#pragma once
// The import feature's state as the session holds it: the sheets that bring
// a document into the tab (New Document, the importer, an import's error, the
// list of what a Photoshop file needs converted, the RAW development), the
// queue of import requests and its running worker. Each sheet and the running
// import keep the session from being idle while they are open.

#include "import/PSDConversion.h"
#include "import/RawDevelopSettings.h"
#include "platform/gfx/Geometry.h"
#include "platform/system/WaiterList.h"
#include "session/EditorSession.h"
#include "session/OpenEdits.h"
#include "session/Tracked.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv {

// The model of the Photoshop conversion sheet: its title, the confirm
// button's title, the notes (empty while the file is read) and whether the
// file is still being read (the confirm button is off meanwhile).
struct PSDConversionRequest {
    Uuid id;
    std::string title;
    std::string confirmTitle;
    std::vector<PSDConversion> conversions;
    bool isReading = true;
    friend bool operator==(const PSDConversionRequest&, const PSDConversionRequest&) = default;
};

// What the RAW development sheet shows: the file and the settings it starts
// from; the sheet answers with the request's id.
struct RawDevelopRequest {
    Uuid id;
    std::filesystem::path file;
    RawDevelopSettings settings;
    friend bool operator==(const RawDevelopRequest&, const RawDevelopRequest&) = default;
};

// An answer a suspended import waits for (a sheet's), or the end of a
// request its caller waits for. Resumed once; `alive` false when the session
// ended first.
template <class T>
struct PendingAnswer {
    std::optional<T> answer;
    WaiterList waiters;
    void give(T value)
    {
        answer = std::move(value);
        waiters.resumeAll(true);
    }
};

struct ImportCompletion {
    bool done = false;
    WaiterList waiters;
    void finish()
    {
        done = true;
        waiters.resumeAll(true);
    }
};

// One call of importImages: the files in order and where the new layers go
// (none: centred).
struct ImportRequest {
    std::vector<std::filesystem::path> files;
    std::optional<gfx::Point> point;
    std::shared_ptr<ImportCompletion> completion;
};

struct ImportState {
    explicit ImportState(EditorSession& session);
    ~ImportState();

    OpenEdit<bool> showsNewDocument;
    OpenEdit<bool> showsImporter;
    // From the start of the worker until the queue is empty.
    OpenEdit<bool> isImporting;
    // The collected failures of the last import run, one paragraph each.
    OpenEdit<std::optional<std::string>> importError;
    OpenEdit<bool> showsConversionSheet;
    Tracked<std::optional<PSDConversionRequest>> conversionRequest;
    // The user cancelled while the file was still being read.
    Tracked<bool, Notice::none> conversionCancelled{false};
    Tracked<std::shared_ptr<PendingAnswer<bool>>, Notice::none> conversionContinuation;

    OpenEdit<bool> showsRawDevelop;
    Tracked<std::optional<RawDevelopRequest>> rawDevelop;
    Tracked<std::shared_ptr<PendingAnswer<std::optional<RawDevelopSettings>>>, Notice::none> rawContinuation;

    Tracked<std::vector<ImportRequest>, Notice::always> pendingImports;

    // False once the session has ended: a worker resumed afterwards stops
    // without touching it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // The start screen of the first tab does not offer the size of a picture
    // on the clipboard; it clears the flag when it sees it.
    Tracked<bool> skipsInitialClipboardCanvasSize{false};
};

inline ImportState& importState(EditorSession& session) { return session.state<ImportState>(); }
inline const ImportState& importState(const EditorSession& session) { return session.state<ImportState>(); }

} // namespace lv
