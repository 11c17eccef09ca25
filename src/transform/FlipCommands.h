#pragma once
// Mirroring the selected layers about their common box ("Flip Horizontal",
// "Flip Vertical") and the whole canvas with its guides and selection
// ("Flip Canvas Horizontal", "Flip Canvas Vertical"). No pixel is touched.

namespace lv {

class EditorSession;

void flipLayers(EditorSession& session, bool horizontal);
void flipCanvas(EditorSession& session, bool horizontal);

} // namespace lv
