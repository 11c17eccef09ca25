#include "filters/FilterEdit.h"

#include "model/RasterSnapshot.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/RasterHelpers.h"

#include <cmath>
#include <random>

namespace lv {

namespace {

uint32_t randomSeed()
{
    std::random_device device;
    return static_cast<uint32_t>(device());
}

// The four fields that describe a working image, made before any is stored.
void storePreviewSource(FilterEdit& edit, PreviewSource source)
{
    edit.mapping = source.mapping;
    edit.previewSource = std::move(source.image);
    edit.previewScale = source.scale;
    edit.previewMapping = source.previewMapping;
}

} // namespace

Expected<std::shared_ptr<FilterEdit>, FilterError> makeFilterEdit(FilterKind kind, const ImageLayer& layer,
                                                                   std::optional<SelectionClip> selection,
                                                                   const FilterSettings& settings,
                                                                   std::optional<gfx::Rect> region)
{
    if (!layer.asset || !layer.asset->image || layer.asset->image->isGray()) return unexpected(FilterError::invalid());
    auto edit = std::make_shared<FilterEdit>();
    edit->kind = kind;
    edit->seed = randomSeed();
    edit->settings = sanitizedFilterSettings(settings);
    edit->layerID = layer.id;
    edit->original = *layer.asset;
    edit->transform = layer.transform;
    edit->selection = std::move(selection);
    auto source = preparePreviewSource(kind, edit->original.image, edit->transform);
    if (!source) return unexpected(source.error());
    storePreviewSource(*edit, std::move(*source));

    if (region) {
        const gfx::Image& image = *edit->original.image;
        const auto toPixels = edit->transform.affineTransform(image.width(), image.height()).inverted();
        if (!toPixels) return unexpected(FilterError::invalid());
        const gfx::Rect pixels = toPixels->apply(*region).integral();
        if (!pixels.isNull()) LV_TRY(growToCover(*edit, pixels));
    }
    LV_TRY(ensureMargin(*edit));
    return edit;
}

Expected<void, FilterError> growToCover(FilterEdit& edit, const gfx::Rect& rect, const PreviewSourceMaker& makePreviewSource)
{
    const gfx::Image& image = *edit.original.image;
    const double w = image.width(), h = image.height();
    const gfx::Rect U = gfx::Rect(0, 0, w, h).unionWith(rect).integral();
    if (U == gfx::Rect(0, 0, w, h)) return {};
    // The limits are checked on the doubles, before any size becomes an integer.
    if (!(U.width() <= double(maxFilterImageSide) && U.height() <= double(maxFilterImageSide) &&
          U.width() * U.height() <= double(maxFilterImagePixels)))
        return unexpected(FilterError::tooLarge());

    auto context = gfx::makeBitmapContext(int64_t(U.width()), int64_t(U.height()), false);
    if (!context) return unexpected(FilterError::render());
    context->setBlendMode(gfx::BlendMode::copy);
    context->setInterpolationQuality(gfx::InterpolationQuality::none);
    const gfx::Rect placed(-U.minX(), -U.minY(), w, h);
    const bool drawn = edit.original.raster ? bool(edit.original.raster->draw(*context, placed))
                                            : bool(context->drawImage(image, placed));
    if (!drawn) return unexpected(FilterError::render());
    gfx::ImageRef grown = std::move(*context).intoImage();

    // The layer's own pixels keep their place: the new box is the union's
    // rectangle carried into the document by the layer's transform.
    const LayerTransform& T = edit.transform;
    LayerTransform grownTransform = T;
    grownTransform.size = {U.width() * T.size.width / w, U.height() * T.size.height / h};
    const gfx::Point centre = T.affineTransform(w, h).apply(gfx::Point{U.midX(), U.midY()});
    grownTransform.origin = {centre.x - grownTransform.size.width / 2, centre.y - grownTransform.size.height / 2};

    // Everything that can fail is done before the edit changes, so a failure
    // leaves the image, its placement and its preview source matching.
    auto source = makePreviewSource(edit.kind, grown, grownTransform);
    if (!source) return unexpected(source.error());
    edit.grownImage = std::move(grown);
    edit.grownTransform = grownTransform;
    edit.grownMargin = std::min({-U.minX(), -U.minY(), U.maxX() - w, U.maxY() - h});
    storePreviewSource(edit, std::move(*source));
    ++edit.previewSourceVersion;
    return {};
}

Expected<void, FilterError> ensureMargin(FilterEdit& edit, const PreviewSourceMaker& makePreviewSource)
{
    const double m = requiredMargin(edit.kind, edit.settings);
    if (!(m > edit.grownMargin)) return {};
    const double grow = std::ceil(m);
    const gfx::Image& image = *edit.original.image;
    return growToCover(edit, gfx::Rect(-grow, -grow, image.width() + 2 * grow, image.height() + 2 * grow),
                       makePreviewSource);
}

FilterSettings effectiveSettings(const FilterEdit& edit)
{
    FilterSettings s = edit.settings;
    if (edit.kind != FilterKind::cameraRaw) return s;
    CameraRawSettings& c = s.cameraRaw;
    const CameraRawSettings neutral;
    if (!edit.showsCameraRawLight)
        c.exposure = c.contrast = c.highlights = c.shadows = c.whites = c.blacks = 0;
    if (!edit.showsCameraRawColor) c.temperature = c.tint = c.vibrance = c.saturation = 0; // the mode stays
    if (!edit.showsCameraRawEffects)
        c.texture = c.clarity = c.dehaze = c.glow = c.vignetteAmount = c.grainAmount = 0;
    if (!edit.showsCameraRawCurve) c.curve = neutral.curve;
    if (!edit.showsCameraRawMixer) c.mixer = neutral.mixer;
    if (!edit.showsCameraRawGrading) c.grading = neutral.grading;
    if (!edit.showsCameraRawDetail) c.detail = neutral.detail;
    if (!edit.showsCameraRawOptics) c.optics = neutral.optics;
    if (!edit.showsCameraRawGeometry) c.geometry = neutral.geometry;
    if (!edit.showsCameraRawCalibration) c.calibration = neutral.calibration;
    return s;
}

int visualizedPointIndex(const FilterEdit& edit)
{
    const auto& points = edit.settings.cameraRaw.mixer.points;
    const int i = edit.cameraRawPointIndex;
    return i >= 0 && size_t(i) < points.size() && points[size_t(i)].visualize ? i : -1;
}

FilterJob makePreviewJob(const FilterEdit& edit)
{
    FilterJob job;
    job.kind = edit.kind;
    job.image = edit.previewSource;
    job.settings = effectiveSettings(edit);
    job.scale = edit.previewScale;
    job.selection = edit.selection;
    job.mapping = edit.previewMapping;
    job.seed = edit.seed;
    job.canvas = edit.canvas;
    job.cameraRawClipping = edit.cameraRawClipping;
    job.showsShadowClipping = edit.showsShadowClipping;
    job.showsHighlightClipping = edit.showsHighlightClipping;
    job.visualizesPointColor = visualizedPointIndex(edit);
    job.showsSharpenMask = edit.cameraRawSharpenMask;
    return job;
}

FilterJob makeCommitJob(const FilterEdit& edit)
{
    FilterJob job;
    job.kind = edit.kind;
    job.image = edit.workingImage();
    job.settings = effectiveSettings(edit);
    job.scale = 1;
    job.selection = edit.selection;
    job.mapping = edit.mapping;
    job.seed = edit.seed;
    job.canvas = edit.canvas;
    return job;
}

} // namespace lv
