#pragma once
// Bringing picture files into a tab, New Canvas, and placing a decoded
// picture as a layer.
//
// Every way of importing (the File menu, files handed to the application,
// drops) ends in importImages: it queues a request, and one worker per
// session takes the requests one after another. For each file it decides what
// it is (camera RAW and SVG by the name's extension, Photoshop by its first
// bytes, anything else by its contents), decodes it off the main thread and
// puts the result into the document: a picture as a new layer on top (the
// first one into an empty tab makes the document), a Photoshop file through
// its conversion sheet as a document or a folder of layers. A request is one
// undo step ("Import Photoshop File" when it holds only Photoshop files,
// else "Import Images"). A file that fails does not stop the others: the
// failures are collected, one line per file ("name.ext: message"), and shown
// together in importError when the queue is empty.
//
// The RAW development sheet and the Photoshop conversion sheet are the
// session's: they show while showsRawDevelop and showsConversionSheet are set
// and answer through finishRawDevelop and resolveConversionRequest.

#include "model/ImportedImage.h"
#include "platform/gfx/Geometry.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace lv {

class EditorSession;

// Imports the files at `point` (document pixels; none centres them). Ends an
// open brush stroke, drops the crop frame, commits a free transform and waits
// while a project operation runs; returns when the request was processed (or
// the session ended). An empty list returns at once.
QCoro::Task<> importImages(EditorSession& session, std::vector<std::filesystem::path> files,
                           std::optional<gfx::Point> point);

// Places a decoded picture as a new layer on top ("Import Image"), in the
// active folder or beside the active layer, centred on `point` or on the
// canvas, its origin on whole pixels; without a document, first makes one of
// the picture's size at 72 pixels per inch. Checks neither gates nor budget:
// the import has.
void placeImportedImage(EditorSession& session, ImportedImage image, std::optional<gfx::Point> point);

// "New Canvas": a document of the given size at 72 pixels per inch, with an
// empty "Layer 1" when asked, replacing any open one in one undo step;
// refused, silently, while a project operation or an import runs and for
// sides outside 1 to 30,000. Closes the New Canvas sheet.
void createNewCanvas(EditorSession& session, int64_t width, int64_t height, bool addsFirstLayer);

// A side typed into the New Canvas sheet: horizontal white space around a
// decimal integer with an optional sign, within 1 to 30,000; none otherwise.
std::optional<int64_t> trimmedIntValue(std::string_view text);

// What is left of the document pixel budget beside the open document's layer
// pictures (masks do not count).
int64_t remainingPixelBudget(const EditorSession& session);

} // namespace lv
