#include "layers/LayerState.h"

#include "layers/AppearanceCommands.h"

namespace lv {

namespace {

constexpr EditKind renamingEdit{
    .name = "Rename Layer",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::guides | Blocks::history,
};

constexpr EditKind opacityDrag{
    .name = "Layer Opacity",
    .settledAt = Settle::beforeRecording,
    .settle = [](EditorSession& session) {
        commitOpacityEdit(session);
        return true;
    },
};

} // namespace

LayerState::LayerState(EditorSession& session)
    : renamingLayerID(session, renamingEdit), opacityEditLayerID(session, opacityDrag)
{
}

} // namespace lv
