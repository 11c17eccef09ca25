#pragma once
// Shape layers after a transform: a live shape layer (its pixels still the
// very image its shape holds) is drawn anew from its style at the pixel size
// of its transform, so that a resized rectangle keeps crisp edges and
// unstretched corners.

#include <cstddef>

namespace lv {

class EditorSession;

// Renders the shape layer at `layerIndex` at its transform's size rounded to
// whole pixels (at least 1 a side), when that differs from its image's size
// and stays within 200,000,000 pixels. A mask that followed the layer gets the
// layer's current transform as its own placement, so that it keeps covering
// the same part of the document. Records nothing (the caller's change holds
// it) and reports nothing: a layer that is not live, or a picture that cannot
// be made, leaves the layer as it was.
void rerenderShapeLayer(EditorSession& session, size_t layerIndex);

// Installs the re-rendering in the transform feature, which calls it for every
// shape layer whose transform it has just changed.
void installShapeLayerRendering(EditorSession& session);

} // namespace lv
