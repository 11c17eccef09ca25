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

} // namespace

ImportState::ImportState(EditorSession& session)
    : showsNewDocument(session, newDocumentSheet),
      showsImporter(session, importerSheet),
      isImporting(session, runningImport),
      importError(session, importErrorSheet),
      showsConversionSheet(session, conversionSheet)
{
}

} // namespace lv
