#include "tools/ToolSymbols.h"

#include "paint/PaintState.h"

namespace lv {

std::string_view toolSymbolName(const EditorSession& session, NavigationTool tool)
{
    if (tool == NavigationTool::brush && paintState(session).brushMode.get() == BrushToolMode::erase) return "eraser";
    return symbolName(tool);
}

} // namespace lv
