#pragma once
// The person's own key assignments stand in front of the canvas's key
// handling: the canvas is written against the built-in keys, and the window
// installs a remapper that turns a moved command's new key into its built-in
// one and drops a built-in key its command gave up.

#include <QKeyEvent>

#include <functional>
#include <memory>

namespace lv {

struct RemappedKeyEvent {
    bool dropped = false;
    std::unique_ptr<QKeyEvent> replacement; // absent (and not dropped): the key as pressed
};

using CanvasKeyRemapper = std::function<RemappedKeyEvent(const QKeyEvent&)>;

// Main thread only; an empty remapper leaves every key as pressed.
void setCanvasKeyRemapper(CanvasKeyRemapper remapper);
RemappedKeyEvent remapCanvasKey(const QKeyEvent& event);
// The key a reader of canvas keys (the canvas, the layer list) acts on after
// the person's assignments: the event itself, its replacement (kept in
// `holder`), or null when its command gave the key up and it must do nothing.
const QKeyEvent* assignedCanvasKey(const QKeyEvent& event, std::unique_ptr<QKeyEvent>& holder);

// The same for the keys typed into the canvas's inline text editor, whose
// editing commands (and its Escape) may have keys of the person's own.
void setTextEditingKeyRemapper(CanvasKeyRemapper remapper);
RemappedKeyEvent remapTextEditingKey(const QKeyEvent& event);

} // namespace lv
