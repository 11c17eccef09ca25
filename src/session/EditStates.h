#pragma once
// The unfinished edits and drafts a session holds for the tools, dialogs and
// sheets: what the session itself reads of them. The feature engines own
// their behaviour and add what they need; reference objects (strokes, open
// dialogs, drafts without an equality) are held through shared pointers, so
// assigning one always counts as a change.

#include "model/AdjustmentSettings.h"
#include "model/CanvasDocument.h"
#include "model/HueSaturationSettings.h"
#include "model/ImageLayer.h"
#include "model/LayerText.h"
#include "model/LayerTransform.h"
#include "model/PaletteColor.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "session/ToolSettings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv {

// ---- Painting ---------------------------------------------------------------

// One painted tile of a stroke, in the stroke's pixel space.
struct StrokePatch {
    gfx::IntRect rect;
    gfx::ImageRef image;
};

// The stroke in progress: what the mask previews and the gates read of it.
struct BrushStroke {
    ImageLayer layer;     // the layer painted, with its mask
    bool isMask = false;  // painting the layer's mask
    int64_t width = 0;    // the stroke's pixel space
    int64_t height = 0;
    gfx::Rect sourceRect; // where the existing mask image lies in the stroke's pixels
    LayerTransform paintTransform;
    std::vector<StrokePatch> patches; // tile order
};

// A smudge or liquify stroke in progress.
struct WarpStroke {
    Uuid layerID;
};

// The gradient being dragged.
struct GradientEdit {
    gfx::Point start;
    gfx::Point end;
    gfx::ImageRef fill; // rebuilt from the settings and colours while dragging
    bool filled = false;

    double length() const;
};

// ---- Selection tools ----------------------------------------------------------

// The lasso or marquee outline being drawn.
struct LassoDraft {
    std::vector<gfx::Point> points;
    std::optional<gfx::Point> cursor;
    SelectionMode mode = SelectionMode::replace;
    LassoKind kind = LassoKind::freehand;
    std::optional<gfx::Point> anchor;
};

// A usable crop frame: finite, each side 1 to 30,000 pixels, its minimum
// corner within ±1,000,000.
bool isValidCropRect(const gfx::Rect& rect);

// Pixels being moved inside a selection with the move tool.
struct PixelMove {
    Uuid layerID;
};

// The open Color Range dialog.
struct ColorRangeEdit {
    Uuid layerID;
};

struct PixelClipboard {
    gfx::ImageRef image;
    gfx::Point origin;
    int64_t changeCount = 0;
};

struct CopiedLayer {
    std::vector<Uuid> ids;
    int64_t changeCount = 0;
};

// Preview caches of the distort tools, filled and read by those tools.
struct DistortPreviewCache;
struct DistortEffectsCache;
struct MaskDistortPreviewCache;

// A transformed shape layer's preview at one size.
struct ShapeTransformPreview {
    gfx::Size size;
    gfx::ImageRef image;
};

// ---- Text and shapes ----------------------------------------------------------

// A range of UTF-16 units of a text.
struct TextRange {
    int64_t location = 0;
    int64_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The text being typed on the canvas.
struct TextDraft {
    Uuid id;
    Uuid documentID;
    std::optional<Uuid> layerID; // the text layer edited; none for a new one
    gfx::Point origin;
    LayerTransform transform;
    LayerTextStyle style;
    TextRange selection;
};

// The shape being dragged out.
struct ShapeDraft {
    ShapeKind kind = ShapeKind::rectangle;
    gfx::Point anchor;
    gfx::Rect rect;
    std::optional<gfx::Point> end;
    double cornerRadius = 0;
    friend bool operator==(const ShapeDraft&, const ShapeDraft&) = default;
};

// ---- Adjustments and filters --------------------------------------------------

// The open Levels and Hue/Saturation dialogs.
struct LevelsEdit {
    Uuid layerID;
};
struct HueSaturationEdit {
    Uuid layerID;
};
// The next Hue/Saturation preview to render; filled by the dialog.
struct HueSaturationJob;

struct HueTargetDrag {
    ColorRange range = ColorRange::master;
    double hue = 0;
    double saturation = 0;
};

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
};

// ---- Effects --------------------------------------------------------------------

// Rendered effect previews, kept for the session's life so that redraws
// during a drag reuse earlier renderings. The effects renderer fills it.
struct EffectsPreviewCache {
    int64_t sideLimit = 1536;
};

// ---- Import and sheets ----------------------------------------------------------

struct ImportRequest {
    std::vector<std::string> files; // local paths
    std::optional<gfx::Point> point; // drop point
    std::function<void()> completion;
};

struct RawDevelopSettings {
    double exposure = 0;
    double temperature = 0;
    double tint = 0;
    double boost = 0;
    double asShotTemperature = 0;
    double asShotTint = 0;
    friend bool operator==(const RawDevelopSettings&, const RawDevelopSettings&) = default;
};

struct RawDevelopRequest {
    std::string file;
    RawDevelopSettings settings;
};

// One change a Photoshop file needs before it can be applied.
struct PSDConversion {
    std::string layerName;
    std::string message;
    friend bool operator==(const PSDConversion&, const PSDConversion&) = default;
};

struct PSDConversionRequest {
    Uuid id;
    std::string title;
    std::string confirmTitle;
    std::vector<PSDConversion> conversions;
    bool isReading = false;
    friend bool operator==(const PSDConversionRequest&, const PSDConversionRequest&) = default;
};

} // namespace lv
