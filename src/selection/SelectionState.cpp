#include "selection/SelectionState.h"

#include <string>

namespace lv {

namespace {

constexpr EditKind amountSheet{
    .name = "Selection Amount",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::history,
};

constexpr EditKind colorRangeDialog{
    .name = "Color Range",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::history,
};

// Holds the lifted pixels of the document it started on.
constexpr EditKind pixelMoveEdit{
    .name = "Pixel Move",
    .blocks = Blocks::projectOperations | Blocks::documentEdits,
};

SelectionServices leastServices()
{
    SelectionServices s;
    s.combineSelection = [](EditorSession& session, const gfx::Path& path, SelectionMode mode,
                            std::string_view actionName) {
        if (mode != SelectionMode::replace || !session.canEditDocument()) return;
        session.recordChange(std::string(actionName), [&] {
            session.updateDocument([&](CanvasDocument& doc) { doc.selection = DocumentSelection{path, true, 0}; });
        });
    };
    s.selectWithMagicWand = [](EditorSession&, SelectionMode, gfx::Point, std::function<void()> done) { done(); };
    s.selectObject = [](EditorSession&, SelectionMode, gfx::Point, std::function<void()> done) { done(); };
    s.beginPixelMove = [](EditorSession&, bool) { return false; };
    s.dragPixelMove = [](EditorSession&, gfx::Point) {};
    s.commitPixelMove = [](EditorSession& session, std::function<void()> done) {
        selectionState(session).pixelMove.set(nullptr);
        done();
    };
    s.cancelPixelMove = [](EditorSession& session) { selectionState(session).pixelMove.set(nullptr); };
    s.movedSelectionPath = [](const EditorSession&) -> std::shared_ptr<const gfx::Path> { return nullptr; };
    s.sampleColorRange = [](EditorSession&, bool, bool, gfx::Point) {};
    s.clearSelectedPixels = [](EditorSession&) {};
    s.removeSelectedEffect = [](EditorSession&) {};
    return s;
}

} // namespace

SelectionState::SelectionState(EditorSession& session)
    : selectionAmountOperation(session, amountSheet),
      colorRange(session, colorRangeDialog),
      pixelMove(session, pixelMoveEdit),
      services(leastServices())
{
}

} // namespace lv
