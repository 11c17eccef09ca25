#include "import/ImportState.h"

namespace lv {

namespace {

constexpr EditKind newDocumentSheet{
    .name = "New Document",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::guides | Blocks::history,
};

constexpr EditKind importerSheet{
    .name = "Importer",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::history,
};

// A running import is about to replace or extend the document.
constexpr EditKind runningImport{
    .name = "Import",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::guides | Blocks::history | Blocks::maskTargeting |
              Blocks::layerRenaming,
};

constexpr EditKind importErrorSheet{
    .name = "Import Error",
    .blocks = Blocks::idle | Blocks::history,
};

constexpr EditKind conversionSheet{
    .name = "Photoshop Conversion",
    .blocks = Blocks::idle | Blocks::history,
};

constexpr EditKind rawDevelopSheet{
    .name = "RAW Development",
    .blocks = Blocks::idle | Blocks::history,
};

} // namespace

ImportState::ImportState(EditorSession& session)
    : showsNewDocument(session, newDocumentSheet),
      showsImporter(session, importerSheet),
      isImporting(session, runningImport),
      importError(session, importErrorSheet),
      showsConversionSheet(session, conversionSheet),
      showsRawDevelop(session, rawDevelopSheet)
{
}

ImportState::~ImportState()
{
    // Whoever still waits learns that the session is gone.
    *alive = false;
    if (const auto& pending = conversionContinuation.get()) pending->waiters.resumeAll(false);
    if (const auto& pending = rawContinuation.get()) pending->waiters.resumeAll(false);
    for (const ImportRequest& request : pendingImports.get()) request.completion->waiters.resumeAll(false);
}

} // namespace lv
