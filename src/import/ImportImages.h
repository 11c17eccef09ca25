#pragma once
// The smallest import there is until the import queue is built: image files
// are decoded one after another on the importer's worker, off the main
// thread, and each becomes a layer ("Import Image"); into a tab without a
// document, the first one also makes the document of its size. Photoshop
// files come in as their flattened picture. A file that cannot be read puts
// its reason in the session's import error.

#include "platform/gfx/Geometry.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace lv {

class EditorSession;
struct ImportedImage;

// The caller keeps the session alive until the task has ended.
QCoro::Task<> importImages(EditorSession& session, std::vector<std::filesystem::path> files,
                           std::optional<gfx::Point> point);

// Places a decoded picture as a new layer on top, centred on `point` or on
// the canvas; without a document, makes one of the picture's size first.
void placeImportedImage(EditorSession& session, ImportedImage image, std::optional<gfx::Point> point);

// "New Canvas": a transparent document of the given size at 72 pixels per
// inch, with an empty "Layer 1" when asked; refused while the project is busy
// or an import runs, and for sides outside 1 to 30,000.
void createNewCanvas(EditorSession& session, int64_t width, int64_t height, bool addsFirstLayer);

} // namespace lv
