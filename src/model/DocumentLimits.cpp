/*
 * Checks a document against the limits of the package format. brokenStoreLimits tests the rules
 * one after another without stopping at a failure and gathers a bit for each broken one, so the
 * sets from before and after an edit can be compared. storeLimitMessage turns such a set into one
 * sentence, chosen by a fixed order. No state is kept between calls, and both need the same budget
 * for the text to name the limit that was tested.
 */
#include "model/DocumentLimits.h"

#include "model/LayerOrder.h"
#include "model/ProjectDocument.h"

#include <cmath>

namespace lv {

namespace {

// Widened before the product because pictures over the side limit are counted too: 50,000 × 50,000
// = 2,500,000,000 does not fit in a signed 32-bit integer.
int64_t pixelsOf(const gfx::ImageRef& image)
{
    return image ? int64_t(image->width()) * image->height() : 0;
}

bool sideFits(const gfx::ImageRef& image)
{
    return !image || (image->width() >= minCanvasSide && image->width() <= maxCanvasSide &&
                      image->height() >= minCanvasSide && image->height() <= maxCanvasSide);
}

bool isBlank(const std::string& name)
{
    // An empty name skips the loop and counts as blank. Only ASCII white space is recognised, so a
    // name made of a UTF-8 no-break space passes as text.
    for (unsigned char c : name)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) return false;
    return true;
}

// The manifest the store would write for the document: the store writes it
// compactly when the pretty form is over the limit, so the compact form is
// what must fit. The active layer is the session's; a stand-in of the same
// length is measured whenever there is a layer to be active.
bool manifestFits(const CanvasDocument& document)
{
    const std::optional<Uuid> active = document.layers.empty() ? std::nullopt : std::optional(document.layers[0].id);
    const auto bytes = compactProjectManifestBytes(makeProjectManifest(document, active));
    // A manifest that cannot be encoded at all (a number that is not finite)
    // is another rule's concern.
    if (!bytes) return bytes.error().code != ProjectError::Code::tooLarge;
    return *bytes <= maxManifestBytes;
}

} // namespace

PixelTotals pixelTotals(const std::vector<ImageLayer>& layers)
{
    PixelTotals totals;
    for (const ImageLayer& layer : layers) {
        // An image shared by two layers counts for each of them: one of 1,000 × 1,000 used twice
        // adds 2,000,000.
        if (layer.asset) totals.layerPixels += pixelsOf(layer.asset->image);
        if (layer.mask) totals.maskPixels += pixelsOf(layer.mask->asset.image);
    }
    return totals;
}

PixelTotals operator+(PixelTotals a, PixelTotals b)
{
    return {a.layerPixels + b.layerPixels, a.maskPixels + b.maskPixels};
}

bool fitsPixelBudget(PixelTotals totals, int64_t budget)
{
    // The totals are compared apart, so layers and masks may each fill the whole budget.
    return totals.layerPixels <= budget && totals.maskPixels <= budget;
}

StoreLimit brokenStoreLimits(const CanvasDocument& document, int64_t pixelBudget)
{
    StoreLimit broken = StoreLimit::none;
    const auto add = [&](StoreLimit limit) { broken = broken | limit; };
    if (document.width < minCanvasSide || document.width > maxCanvasSide || document.height < minCanvasSide ||
        document.height > maxCanvasSide)
        add(StoreLimit::canvasSize);
    // NaN compares false with both bounds and would pass the range test alone, hence the finite
    // test.
    if (!std::isfinite(document.resolution) || document.resolution < minDocumentResolution ||
        document.resolution > maxDocumentResolution)
        add(StoreLimit::resolution);
    if (document.layers.size() > maxDocumentLayers) add(StoreLimit::layerCount);
    if (document.guides.size() > maxDocumentGuides) add(StoreLimit::guideCount);
    for (const ImageLayer& layer : document.layers) {
        if (layer.name.size() > maxLayerNameBytes || isBlank(layer.name)) add(StoreLimit::layerName);
        if ((layer.asset && !sideFits(layer.asset->image)) || (layer.mask && !sideFits(layer.mask->asset.image)))
            add(StoreLimit::pictureSize);
    }
    const PixelTotals totals = pixelTotals(document.layers);
    // A total equal to the budget still fits, as in fitsPixelBudget.
    if (totals.layerPixels > pixelBudget) add(StoreLimit::layerPixels);
    if (totals.maskPixels > pixelBudget) add(StoreLimit::maskPixels);
    if (!manifestFits(document)) add(StoreLimit::manifestSize);
    return broken;
}

std::string storeLimitMessage(StoreLimit broken, int64_t pixelBudget)
{
    const auto has = [&](StoreLimit limit) { return (broken & limit) != StoreLimit::none; };
    // Whole millions, rounded down: a budget of 200,000,000 reads "200".
    const std::string megapixels = std::to_string(pixelBudget / 1'000'000);
    if (has(StoreLimit::canvasSize) || has(StoreLimit::pictureSize))
        return "A project’s canvas and pictures can be at most 30,000 pixels on a side.";
    if (has(StoreLimit::resolution)) return "The resolution must be between 1 and 9600 pixels per inch.";
    if (has(StoreLimit::layerCount)) return "A project can hold at most 10,000 layers.";
    if (has(StoreLimit::guideCount)) return "A project can hold at most 1000 guides.";
    if (has(StoreLimit::layerName)) return "A layer name must not be blank or longer than 16,384 bytes.";
    if (has(StoreLimit::layerPixels) || has(StoreLimit::maskPixels))
        return "This change would take the project over its " + megapixels + "-megapixel limit.";
    if (has(StoreLimit::manifestSize)) return "This change would make the project’s layer list too large to save.";
    return {};
}

} // namespace lv
