#pragma once
// The crop tool's Return: the canvas cut to the pending crop rectangle on the
// canvas resizer's worker while the project is busy, applied as one step
// "Crop"; a failure leaves the rectangle and its reason in cropError.

#include <QCoro/QCoroTask>

namespace lv {

class EditorSession;

QCoro::Task<> cropToRect(EditorSession& session);
// Makes the crop tool's commit run cropToRect.
void installCropCommand(EditorSession& session);

} // namespace lv
