#include "transform/Distort.h"

#include "transform/TransformState.h"

namespace lv {

void beginDistort(EditorSession& session)
{
    auto& edit = transformState(session).transformEdit;
    if (!edit.get() || edit.get()->corners) return;
    edit.modify([](std::optional<TransformEdit>& e) {
        e->corners = e->draft.corners();
        e->persistent = true;
    });
}

void setDistortCorners(EditorSession& session, const std::array<gfx::Point, 4>& corners)
{
    transformState(session).services.setDistortCorners(session, corners);
}

} // namespace lv
