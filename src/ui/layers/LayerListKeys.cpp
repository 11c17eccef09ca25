#include "ui/layers/LayerListKeys.h"

#include "color/ColorPalette.h"
#include "paint/PaintState.h"
#include "paint/PaintTools.h"
#include "selection/SelectionTools.h"
#include "session/EditorSession.h"
#include "tools/ToolSwitching.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace lv::ui {

namespace {

struct ToolLetter {
    char letter;
    NavigationTool tool;
    bool skipsRepeats; // holding the key chooses the tool once
};

constexpr std::array<ToolLetter, 14> toolLetters = {{
    {'v', NavigationTool::move, false},
    {'m', NavigationTool::marquee, true},
    {'l', NavigationTool::lasso, true},
    {'w', NavigationTool::wand, true},
    {'c', NavigationTool::crop, false},
    {'j', NavigationTool::spotHealing, false},
    {'s', NavigationTool::cloneStamp, false},
    {'r', NavigationTool::blur, false},
    {'g', NavigationTool::gradient, false},
    {'u', NavigationTool::shape, false},
    {'i', NavigationTool::eyedropper, false},
    {'h', NavigationTool::hand, false},
    {'z', NavigationTool::zoom, false},
    {'a', NavigationTool::idle, false},
}};

bool isDelete(CanvasKey key) { return key == CanvasKey::deleteKey || key == CanvasKey::forwardDelete; }

} // namespace

bool handleLayerListKey(EditorSession& session, const CanvasKeyEvent& e, double uptime)
{
    const bool transforming = transformState(session).transformEdit.get().has_value();
    if (e.key == CanvasKey::escape && transforming) {
        cancelTransformEdit(session);
        return true;
    }
    if ((e.key == CanvasKey::returnKey || e.key == CanvasKey::keypadEnter) && transforming) {
        commitTransformEdit(session);
        return true;
    }
    if (e.modifiers.anyCommandControlOrOption()) return false;
    if (e.key == CanvasKey::tab) {
        cycleToolMode(session);
        return true;
    }
    if (isDelete(e.key)) {
        performDelete(session);
        return true;
    }
    // One typed character; an input method's several, or a sign, is no key of ours.
    if (e.characters.size() == 1) {
        const char c = char(std::tolower(static_cast<unsigned char>(e.characters[0])));
        if (c == 'x') {
            swapSwatchColors(session);
            return true;
        }
        if (c == 'd') {
            resetSwatchColors(session);
            return true;
        }
        if (c == 't') {
            selectTool(session, NavigationTool::type);
            return true;
        }
        if (c == 'b' || c == 'e') {
            selectTool(session, NavigationTool::brush);
            paintState(session).brushMode.set(c == 'b' ? BrushToolMode::paint : BrushToolMode::erase);
            return true;
        }
        for (const ToolLetter& letter : toolLetters) {
            if (letter.letter != c) continue;
            if (!(letter.skipsRepeats && e.isAutoRepeat)) selectTool(session, letter.tool);
            return true;
        }
        if (c >= '0' && c <= '9' && toolAcceptsOpacityDigits(session)) {
            applyOpacityDigit(session, c - '0', uptime);
            return true;
        }
    }
    const bool arrow = e.key == CanvasKey::left || e.key == CanvasKey::right || e.key == CanvasKey::up ||
                       e.key == CanvasKey::down;
    if (arrow && (transforming || session.target.tool.get() == NavigationTool::move)) {
        const double step = e.modifiers.shift ? 10 : 1;
        const double dx = e.key == CanvasKey::left ? -step : e.key == CanvasKey::right ? step : 0;
        const double dy = e.key == CanvasKey::up ? -step : e.key == CanvasKey::down ? step : 0;
        nudgeLayers(session, dx, dy);
        return true;
    }
    return false;
}

} // namespace lv::ui
