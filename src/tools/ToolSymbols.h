#pragma once
// The symbol on a tool's button in the tool palette: the tool's own, except
// the brush button, which shows the eraser while the brush erases.

#include "model/NavigationTool.h"

#include <string_view>

namespace lv {

class EditorSession;

std::string_view toolSymbolName(const EditorSession& session, NavigationTool tool);

} // namespace lv
