/*
 * Requests canvas focus by raising a counter in the session's notices.
 */
#include "ui/CanvasFocus.h"

#include "session/EditorSession.h"

namespace lv::ui {

void requestCanvasFocus(EditorSession& session)
{
    auto& request = session.notices.canvasFocusRequest;
    request.set(request.get() + 1);
}

} // namespace lv::ui
