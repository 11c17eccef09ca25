#pragma once
// Canvas Size, Image Size and Trim as session commands: each takes a snapshot
// of the document, has its worker make the new snapshot, and applies it as one
// undo step ("Canvas Size", "Image Size", "Trim"), or tells the user why it
// failed under the command's title. The project gate is held from start to
// end, so no other project command of the tab interleaves.
//
// The dialogs that ask for the options belong to the window: a command that
// shows one passes the gate first (beginProjectOperation), keeps it while the
// dialog is open and then calls the finish… form, which ends the operation
// whatever happens. The plain forms pass the gate themselves.

#include "project/CanvasResizer.h"
#include "project/ImageResizer.h"
#include "project/ImageTrim.h"

#include <QCoro/QCoroTask>

namespace lv {

class EditorSession;

QCoro::Task<> finishCanvasSize(EditorSession& session, CanvasSizeOptions options);
QCoro::Task<> finishImageSize(EditorSession& session, ImageSizeOptions options);
QCoro::Task<> finishTrim(EditorSession& session, TrimOptions options);

// Nothing when the gate refuses or there is no document.
QCoro::Task<> canvasSize(EditorSession& session, CanvasSizeOptions options);
QCoro::Task<> imageSize(EditorSession& session, ImageSizeOptions options);
QCoro::Task<> trim(EditorSession& session, TrimOptions options);

} // namespace lv
