#pragma once
// Live-mask links on the session: whether a link may be made now, and the
// clipping-mask commands that make and release them.

#include "platform/base/Uuid.h"

namespace lv {

class EditorSession;

// Whether `layerID` may take `sourceID` as its mask source now.
bool canLinkMaskSource(const EditorSession& session, const Uuid& sourceID, const Uuid& layerID);

// Whether the clipping toggle is available for the layer: a clipped layer can
// always be released; an unclipped one needs a base below it that it may link to.
bool canToggleClippingMask(const EditorSession& session, const Uuid& layerID);

// Releases a clipped layer, clips an unclipped one to the base below it.
void toggleClippingMask(EditorSession& session, const Uuid& layerID);

// "Create Clipping Mask": links the layer to the source. True when the link
// is in place afterwards (also when it already was, without a new step).
bool createClippingMask(EditorSession& session, const Uuid& sourceID, const Uuid& layerID);

// "Release Clipping Mask": unlinks the layer and the members above it.
void releaseClippingMask(EditorSession& session, const Uuid& layerID);

} // namespace lv
