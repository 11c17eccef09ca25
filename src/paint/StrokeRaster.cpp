#include "paint/StrokeRaster.h"

#include "gpukernels/GpuBrushCoverage.h"

#include "model/PixelBudget.h"
#include "model/SelectionClipRaster.h"
#include "session/EditorSession.h"

namespace lv {

namespace {

int64_t pixelsOf(const gfx::ImageRef& image) { return image ? int64_t(image->width()) * image->height() : 0; }

} // namespace

Expected<std::unique_ptr<BrushStroke>, PaintError> makeBrushStroke(const EditorSession& session, const ImageLayer& layer,
                                                                   const BrushSettings& settings, bool coversCanvas)
{
    const auto& document = session.document();
    if (!document) return unexpected(PaintError::tooLarge());
    const bool isMask = session.target.isMaskSelected.get();
    // Continuous coverage on the graphics processor where the path is on.
    BrushCoverageProvider* coverage =
        gpukernels::GpuBrushCoverage::isAvailable() ? &gpukernels::gpuBrushCoverage() : nullptr;
    auto stroke =
        LV_TRY(BrushStroke::make(layer, isMask, settings, coversCanvas, document->width, document->height, coverage));

    const int64_t budget = documentPixelBudget();
    int64_t others = 0, otherMasks = 0;
    for (const ImageLayer& other : document->layers) {
        if (other.id == layer.id) continue;
        others += pixelsOf(other.asset ? other.asset->image : nullptr);
        otherMasks += pixelsOf(other.mask ? other.mask->asset.image : nullptr);
    }
    // Counted in pixels, as the document's own limit is; the stroke keeps
    // its own bound on the memory its tiles take.
    stroke->pixelLimit = budget - (isMask ? otherMasks : others);
    if (!isMask && layer.mask) stroke->pixelLimit = std::min(stroke->pixelLimit, budget - otherMasks);

    if (const auto& selection = document->selection) {
        auto clip = selectionClipFromPath(selection->path, selection->antialiased, double(document->width),
                                          double(document->height), selection->feather);
        if (!clip) return unexpected(PaintError::render());
        stroke->selectionClip = std::move(*clip);
    }
    return stroke;
}

} // namespace lv
