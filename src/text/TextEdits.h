#pragma once
// The text being typed on the canvas: what the session and the colour
// picker read of it. The text engine owns its behaviour.

#include "model/LayerText.h"
#include "model/LayerTransform.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"

#include <cstdint>
#include <optional>

namespace lv {

// A range of UTF-16 units of a text.
struct TextRange {
    int64_t location = 0;
    int64_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct TextDraft {
    Uuid id;
    Uuid documentID;
    std::optional<Uuid> layerID; // the text layer edited; none for a new one
    // New text: the top-left corner of the future layer's box (the picture,
    // padding included); an edited layer: the origin of its transform.
    gfx::Point origin;
    // None for new text until its box is resized; an edited layer's own
    // transform, replaced when the box is resized.
    std::optional<LayerTransform> transform;
    LayerTextStyle style;
    TextRange selection; // the inline editor's selection
    friend bool operator==(const TextDraft&, const TextDraft&) = default;
};

} // namespace lv
