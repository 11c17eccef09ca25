#pragma once
// The filters: their kinds in menu order, the parameters the filter panel
// shares, and the open filter as the session holds it. The filter engine
// owns their behaviour and adds the parameters of every kind.

#include "model/AdjustmentSettings.h"
#include "model/LayerTransform.h"
#include "model/PaletteColor.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace lv {

// The filters, in menu order; the raw value is the title shown and recorded.
enum class FilterKind : uint8_t {
    gaussianBlur,
    motionBlur,
    addNoise,
    vignette,
    bloomGlow,
    dither,
    tonalContrast,
    lensCorrection,
    cameraRaw,
    removeBackground,
    contentAwareFill,
    curves,
    exposure,
    gradientMap,
    grain,
    blackWhite,
    colorBalance,
};
std::string_view rawValue(FilterKind kind);

struct DitherSettings {
    PaletteColor dark = PaletteColor::black();
    PaletteColor light = PaletteColor::white();
    friend bool operator==(const DitherSettings&, const DitherSettings&) = default;
};

// The parameters shared by the filter panel. The filter engine adds the
// parameters of every kind; these are the ones the colour pickers write.
struct FilterSettings {
    GradientMapSettings gradientMap;
    DitherSettings dither;
    PaletteColor vignetteColor = PaletteColor::black();
    friend bool operator==(const FilterSettings&, const FilterSettings&) = default;
};

// The open filter.
struct FilterEdit {
    FilterKind kind = FilterKind::gaussianBlur;
    Uuid layerID;
    FilterSettings settings;
    bool preview = true;     // the preview is shown on the canvas
    bool committing = false; // the filter is being applied
    gfx::ImageRef preparedPreview;
    std::optional<LayerTransform> preparedTransform; // may be larger than the layer
    // The Camera Raw Filter's pickers on the canvas (one armed at a time).
    bool samplesWhiteBalance = false;
    bool samplesPointColor = false;
    bool samplesDefringe = false;
    bool drawingCameraRawGeometryGuide = false;
    bool targetsCameraRawCurve = false;
    bool targetsCameraRawMixer = false;
    bool drawsCameraRawGuide = false; // an upright guide is being drawn
    bool dragsCameraRawTarget = false; // a targeted curve or mixer drag is under way
};

} // namespace lv
