#pragma once
// A picture being edited: canvas size and resolution, the layers from the
// bottom of the stack (first) to the top (last), the guides and the optional
// selection. A plain value: an edit copies it, changes the copy and stores it
// back whole; copies share the immutable pixel images.

#include "model/CanvasGuide.h"
#include "model/DocumentSelection.h"
#include "model/ImageLayer.h"
#include "platform/base/Uuid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lv {

class LayerOrderMemo;

// The memo of the layer order (LayerOrder.h) that a document shares with its
// copies, so that an edit, which copies the document, keeps the walk while
// the order stays. A cache, no part of the document's value: any two compare
// equal. Moving copies the handle, so no document is ever left without one.
class SharedLayerOrderMemo {
public:
    SharedLayerOrderMemo();
    SharedLayerOrderMemo(const SharedLayerOrderMemo&) = default;
    SharedLayerOrderMemo& operator=(const SharedLayerOrderMemo&) = default;

    LayerOrderMemo* operator->() const { return memo_.get(); }

    friend bool operator==(const SharedLayerOrderMemo&, const SharedLayerOrderMemo&) { return true; }

private:
    std::shared_ptr<LayerOrderMemo> memo_;
};

// Canvas sides that creating a document (new canvas, import, loading) accepts.
inline constexpr int64_t minCanvasSide = 1;
inline constexpr int64_t maxCanvasSide = 30'000;
// Resolution of a new blank canvas, pixels per inch.
inline constexpr double defaultResolution = 72;

struct CanvasDocument {
    Uuid id;            // kept for the document's life, stored in the project
    int64_t width = 0;  // pixels, 1 to 30,000
    int64_t height = 0;
    double resolution = defaultResolution;
    std::vector<ImageLayer> layers;
    std::vector<CanvasGuide> guides;
    std::optional<DocumentSelection> selection;
    SharedLayerOrderMemo layerOrderMemo;

    // The drawn layers (effectively visible, not folders) in tree order. The
    // pointers stay valid while this document is alive and its layers unchanged.
    std::vector<const ImageLayer*> visibleLayers() const;

    // Field by field (the memo aside); layers by layer equality, so pixels
    // count only by image identity and comparing never reads a pixel.
    friend bool operator==(const CanvasDocument&, const CanvasDocument&) = default;
};

} // namespace lv
