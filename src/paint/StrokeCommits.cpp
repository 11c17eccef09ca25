#include "paint/StrokeCommits.h"

#include "paint/PaintState.h"
#include "platform/system/Await.h"
#include "session/EditorSession.h"

namespace lv {

namespace {

// Stores the result after the staleness checks; false when the target layer
// changed meanwhile (nothing stored, nothing recorded). `newMask` works out a
// layer target's mask from the layer as it is now; its error stops the
// commit before anything changed.
using MaskRule = std::function<Expected<std::optional<LayerMask>, PaintError>(const ImageLayer& current)>;

Expected<bool, PaintError> applyResult(EditorSession& session, const BrushStroke& stroke, const ImportedImage& asset,
                                       const gfx::Rect& rect, const LayerTransform& placement, const std::string& name,
                                       const MaskRule& newMask, const std::function<void()>& followUp)
{
    const auto& document = session.document();
    if (!document) return false;
    const ImageLayer& started = stroke.layer();
    const auto index = layerIndex(document->layers, started.id);
    if (!index) return false;
    const ImageLayer& current = document->layers[*index];
    const auto imageOf = [](const ImageLayer& l) { return l.asset ? l.asset->image : nullptr; };
    const auto maskImageOf = [](const ImageLayer& l) { return l.mask ? l.mask->asset.image : nullptr; };
    if (imageOf(current) != imageOf(started) || !(current.transform == started.transform)) return false;
    if (stroke.isMask() && maskImageOf(current) != maskImageOf(started)) return false;

    std::optional<LayerMask> mask = current.mask;
    if (!stroke.isMask() && newMask) mask = LV_TRY(newMask(current));

    const size_t i = *index;
    session.recordChange(name, [&] {
        session.project.document.modify([&](std::optional<CanvasDocument>& doc) {
            ImageLayer& target = doc->layers[i];
            if (stroke.isMask()) {
                LayerMask painted;
                painted.asset = asset;
                painted.isEnabled = target.mask ? target.mask->isEnabled : true;
                painted.isLinked = target.mask ? target.mask->isLinked : true;
                const bool onLayerGrid = (!target.mask || !target.mask->placement) && rect == stroke.sourceRect();
                if (!onLayerGrid) painted.placement = placement;
                target.mask = std::move(painted);
                return;
            }
            ImageLayer replaced;
            replaced.id = target.id;
            replaced.name = target.name;
            replaced.isVisible = target.isVisible;
            replaced.parentID = target.parentID;
            replaced.opacity = target.opacity;
            replaced.blendMode = target.blendMode;
            replaced.maskSourceID = target.maskSourceID;
            replaced.effects = target.effects;
            replaced.asset = asset;
            replaced.transform = placement;
            replaced.mask = mask;
            target = std::move(replaced);
        });
        if (followUp) followUp();
    });
    return true;
}

} // namespace

SerialWorker& brushCommitWorker()
{
    static SerialWorker worker("Brush commit");
    return worker;
}

std::string paintStrokeName(const BrushStroke& stroke)
{
    if (stroke.editName) return *stroke.editName;
    if (stroke.isMask()) return "Paint Mask";
    if (stroke.settings().erasing) return "Erase";
    if (stroke.isBlur) return "Blur";
    if (stroke.clone()) return "Clone Stamp";
    if (stroke.settings().healing) return "Spot Healing";
    return "Brush Stroke";
}

Expected<void, PaintError> commitPaintStroke(EditorSession& session, const BrushStroke& stroke)
{
    const StrokeResult result = LV_TRY(stroke.renderResult());
    // A result that cannot be placed would make a layer no project can hold.
    if (!result.placement.isValid()) return unexpected(PaintError::tooLarge());
    const MaskRule keepAligned = [&](const ImageLayer& current) -> Expected<std::optional<LayerMask>, PaintError> {
        if (!current.mask || current.mask->placement || result.rect == stroke.sourceRect()) return current.mask;
        // The mask grows with the layer's pixels, white in the new area, as a
        // raster over the old mask: no pixel copied.
        auto raster = RasterSnapshot::withPatches(&current.mask->asset, {}, true, stroke.sourceRect(), result.rect, 1.0);
        if (!raster) return unexpected(PaintError::render());
        auto image = (*raster)->makeImage();
        auto thumbnail = (*raster)->thumbnail();
        if (!image || !thumbnail) return unexpected(PaintError::render());
        LayerMask grown = *current.mask;
        grown.asset = ImportedImage{*image, *thumbnail, current.mask->asset.name, *raster};
        grown.placement.reset();
        return std::optional<LayerMask>(std::move(grown));
    };
    LV_TRY(applyResult(session, stroke, result.asset, result.rect, result.placement, paintStrokeName(stroke), keepAligned, {}));
    return {};
}

namespace {

// What the worker reads and writes; the coroutine's frame owns it and the
// jobs only point at it.
struct CommitJob {
    BrushCommitInput input;
    Expected<BrushCommitOutput, PaintError> output = unexpected(PaintError::render());
    std::optional<LayerMask> mask;
    Expected<ImportedImage, PaintError> fitted = unexpected(PaintError::render());
};

} // namespace

QCoro::Task<Expected<void, PaintError>> commitRasterEdit(EditorSession& session, std::shared_ptr<BrushStroke> stroke,
                                                         std::string name, std::function<void()> followUp)
{
    using Result = Expected<void, PaintError>;
    const std::weak_ptr<const bool> alive = paintState(session).lifetime;
    session.setIsProjectBusy(true);
    const auto finish = [&](Result result) {
        if (!alive.expired()) session.setIsProjectBusy(false);
        return result;
    };
    const gfx::Rect r = stroke->allocatedBounds() ? stroke->allocatedBounds()->integral() : stroke->sourceRect().integral();
    if (!stroke->transformForPixelRect(r).isValid()) co_return finish(unexpected(PaintError::tooLarge()));

    const auto job = std::make_shared<CommitJob>();
    job->input = stroke->commitInput();
    CommitJob* work = job.get();
    auto rendering = runOn(brushCommitWorker(), [work] { work->output = renderBrushCommit(work->input); });
    co_await rendering;
    if (alive.expired()) co_return Result{};
    if (!job->output) co_return finish(unexpected(job->output.error()));

    const gfx::Rect R = job->output->pixelBounds.offsetBy(r.minX(), r.minY());
    const LayerTransform P = stroke->transformForPixelRect(R);
    if (!P.isValid()) co_return finish(unexpected(PaintError::tooLarge()));

    const ImageLayer& started = stroke->layer();
    std::optional<LayerMask> mask = started.mask;
    if (!stroke->isMask() && started.mask && !started.mask->placement) {
        job->mask = started.mask;
        auto fitting = runOn(brushCommitWorker(), [work] {
            work->fitted = fitMaskToRect(work->mask->asset, work->input.sourceRect, work->output->pixelBounds);
        });
        co_await fitting;
        if (alive.expired()) co_return Result{};
        if (!job->fitted) co_return finish(unexpected(job->fitted.error()));
        mask = started.mask;
        mask->asset = *job->fitted;
    }
    const MaskRule fittedMask = [&](const ImageLayer& current) -> Expected<std::optional<LayerMask>, PaintError> {
        // A layer whose mask has a placement of its own keeps it as it is.
        if (!current.mask || current.mask->placement) return current.mask;
        return mask;
    };
    const auto applied = applyResult(session, *stroke, job->output->asset, R, P, name, fittedMask, followUp);
    if (!applied) co_return finish(unexpected(applied.error()));
    co_return finish(Result{});
}

} // namespace lv
