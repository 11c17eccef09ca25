#include "canvas/CanvasKeyRemap.h"

namespace lv {

namespace {
CanvasKeyRemapper& installed()
{
    static CanvasKeyRemapper remapper;
    return remapper;
}

CanvasKeyRemapper& installedForText()
{
    static CanvasKeyRemapper remapper;
    return remapper;
}
} // namespace

void setCanvasKeyRemapper(CanvasKeyRemapper remapper) { installed() = std::move(remapper); }

RemappedKeyEvent remapCanvasKey(const QKeyEvent& event)
{
    const CanvasKeyRemapper& remapper = installed();
    return remapper ? remapper(event) : RemappedKeyEvent{};
}

const QKeyEvent* assignedCanvasKey(const QKeyEvent& event, std::unique_ptr<QKeyEvent>& holder)
{
    RemappedKeyEvent remapped = remapCanvasKey(event);
    if (remapped.dropped) return nullptr;
    if (!remapped.replacement) return &event;
    holder = std::move(remapped.replacement);
    return holder.get();
}

void setTextEditingKeyRemapper(CanvasKeyRemapper remapper) { installedForText() = std::move(remapper); }

RemappedKeyEvent remapTextEditingKey(const QKeyEvent& event)
{
    const CanvasKeyRemapper& remapper = installedForText();
    return remapper ? remapper(event) : RemappedKeyEvent{};
}

} // namespace lv
