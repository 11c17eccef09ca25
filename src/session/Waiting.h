#pragma once
// The flows that wait for the session: for the project to be free, and for
// the session to be idle before a file request is carried out. Both answer
// false when the session ended while they waited; the caller must then stop
// without touching it.

#include <QCoro/QCoroTask>

namespace lv {

class EditorSession;

// Returns once the project is not busy.
QCoro::Task<bool> waitForProjectAccess(EditorSession& session);
// Returns once the session is settled for a project operation (idle, and no
// open edit keeps project operations out); at once when that already holds.
QCoro::Task<bool> waitForFileRequest(EditorSession& session);

} // namespace lv
