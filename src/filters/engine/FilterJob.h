#pragma once
// One render request of the filter renderer, and the engines of the kinds
// whose work lives elsewhere: the raw development of the Camera Raw Filter,
// the subject detection of Remove Background, and graphics-processor forms of
// the noise and grain kernels. An engine that is not installed leaves its
// kind unavailable (or, for noise and grain, on the processor).

#include "filters/engine/FilterError.h"
#include "filters/engine/FilterSettings.h"
#include "model/DocumentSelection.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/PixelView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lv {

namespace kernels {
struct NoiseSettings;
struct FilmGrainSettings;
} // namespace kernels

// What one preview step leaves for the next step of the same edit: the
// blurred copy of the source that Tonal Contrast and Bloom make, which a step
// of any slider but the radius leaves as it was. Shared by the edit's jobs,
// used by one render at a time; opaque outside the renderer.
struct FilterStepMemo;
std::shared_ptr<FilterStepMemo> makeFilterStepMemo();

// The clipping view the Camera Raw pipeline may be asked for.
enum class CameraRawClipping : uint8_t { highlights, shadows };

struct FilterJob {
    FilterKind kind = FilterKind::gaussianBlur;
    gfx::ImageRef image;      // premultiplied RGBA: the working image or its preview source
    FilterSettings settings;  // the renderer reads its kind's group, sanitised again
    double scale = 1;         // job pixels per full-resolution layer pixel
    std::optional<SelectionClip> selection; // confines the result; a clip without coverage selects nothing
    gfx::AffineTransform mapping;           // job pixels → document
    uint32_t seed = 0;                      // Add Noise, Grain and Camera Raw
    std::optional<gfx::Rect> canvas;        // frames the Vignette on the canvas instead of the image
    gfx::Point noiseOrigin;                 // the first pixel's place in the Add Noise field, in job pixels
    std::optional<CameraRawClipping> cameraRawClipping;
    bool showsShadowClipping = false;
    bool showsHighlightClipping = false;
    int visualizesPointColor = -1;
    bool showsSharpenMask = false;
    std::shared_ptr<FilterStepMemo> memo;   // none: nothing kept between jobs
};

using FilterResult = Expected<gfx::ImageRef, FilterError>;

struct FilterEngines {
    // The Camera Raw Filter's development of a job.
    std::function<FilterResult(const FilterJob&)> cameraRaw;
    // The image with everything outside its subject made transparent.
    std::function<FilterResult(const gfx::ImageRef& image, const FilterSettings& settings)> removeBackground;
    // The subject as a gray mask of the image's size (white: subject),
    // multiplied by the existing mask when one is given.
    std::function<FilterResult(const gfx::ImageRef& image, const gfx::ImageRef& existingMask,
                               const FilterSettings& settings)>
        subjectMask;
    // Graphics-processor forms of the noise and grain kernels: false leaves
    // the pixels to the processor kernel.
    std::function<bool(gfx::MutablePixelView, const kernels::NoiseSettings&)> addNoise;
    std::function<bool(gfx::MutablePixelView, const kernels::FilmGrainSettings&)> addGrain;
};

// The kinds this build cannot run without an engine installed, and what
// they miss; none when the kind can run.
std::optional<FilterError> missingEngine(FilterKind kind, const FilterEngines& engines);

} // namespace lv
