#pragma once
// One layer or folder of a document, a plain value identified by `id`.
// What kind of layer it is follows from its fields: a folder has isGroup; an
// adjustment layer has `adjustment`; shape and text layers have `shape` or
// `text` and also carry their rendered pixels in `asset`; any other layer is a
// pixel layer, empty while `asset` is absent.

#include "model/ImportedImage.h"
#include "model/LayerAdjustment.h"
#include "model/LayerBlendMode.h"
#include "model/LayerEffects.h"
#include "model/LayerMask.h"
#include "model/LayerShape.h"
#include "model/LayerText.h"
#include "model/LayerTransform.h"
#include "platform/base/Uuid.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lv {

struct ImageLayer {
    Uuid id;
    std::optional<ImportedImage> asset; // absent for folders, adjustment and empty layers
    LayerTransform transform;
    std::string name;
    bool isVisible = true;              // own switch; folders hide what they hold
    std::optional<Uuid> parentID;       // the folder holding the layer; none at the top level
    bool isGroup = false;               // a folder
    double opacity = 1;                 // 0 to 1
    LayerBlendMode blendMode = LayerBlendMode::normal;
    std::optional<Uuid> maskSourceID;   // a layer whose drawn alpha masks this one (clipping too)
    std::optional<LayerMask> mask;
    std::optional<LayerAdjustment> adjustment;
    std::optional<LayerShape> shape;
    std::optional<LayerEffects> effects;
    std::optional<LayerText> text;

    // A new top-level layer showing `asset` with its transform's origin at
    // (x, y), the image's pixel size, high-quality sampling and the asset's name.
    static ImageLayer fromImportedImage(ImportedImage asset, double x, double y);
    // A new empty layer of the given size at the document origin.
    static ImageLayer blank(std::string name, double width, double height);

    // Field by field, cheapest first; pixels count only by the identity of the
    // asset's image (never its thumbnail, name or raster, never a pixel read).
    friend bool operator==(const ImageLayer& a, const ImageLayer& b);
};

// Where the layer with this id stands in `layers`, or nothing.
std::optional<size_t> layerIndex(const std::vector<ImageLayer>& layers, const Uuid& id);
// The layer with this id in `layers`, or null.
const ImageLayer* findLayer(const std::vector<ImageLayer>& layers, const Uuid& id);

} // namespace lv
