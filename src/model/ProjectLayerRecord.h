#pragma once
// The file form of one layer's structure and appearance, one record per
// layer in the project manifest. Absent optional fields take the stored
// form's defaults: not a folder, opacity 1, "Normal", mask enabled and linked.

#include "model/ImageLayer.h"
#include "model/LayerAdjustment.h"
#include "model/LayerBlendMode.h"
#include "model/LayerEffects.h"
#include "model/LayerShape.h"
#include "model/LayerText.h"
#include "model/LayerTransform.h"
#include "platform/base/Uuid.h"

#include <optional>
#include <string>

namespace lv {

struct ProjectLayerRecord {
    Uuid id;
    std::string name;
    bool isVisible = true;
    LayerTransform transform;
    std::optional<std::string> imageFile; // the layer's PNG in the package's "images" folder
    std::optional<Uuid> parentID;
    std::optional<bool> isGroup;
    std::optional<double> opacity;
    std::optional<LayerBlendMode> blendMode;
    std::optional<std::string> maskFile;
    std::optional<bool> maskEnabled;
    std::optional<Uuid> maskSourceID;
    std::optional<LayerAdjustment> adjustment;
    std::optional<LayerTransform> maskPlacement;
    std::optional<bool> maskLinked;
    std::optional<LayerShapeStyle> shape;
    std::optional<LayerEffects> effects;
    std::optional<LayerTextStyle> text;

    // An absent isGroup counts as no folder.
    bool isFolder() const { return isGroup.value_or(false); }

    friend bool operator==(const ProjectLayerRecord&, const ProjectLayerRecord&) = default;
};

// File names inside the package's "images" folder: the upper-case UUID
// followed by ".png" for the pixels and ".mask.png" for the mask.
std::string layerImageFileName(const Uuid& layerID);
std::string layerMaskFileName(const Uuid& layerID);

// The record of a layer's structure and appearance: file names where it has
// pixels or a mask, isGroup, opacity and blendMode always present, the mask's
// switch, link and placement, the adjustment; never shape, effects or text
// content (the saved record gets those where the project is written).
ProjectLayerRecord projectRecord(const ImageLayer& layer);

} // namespace lv
