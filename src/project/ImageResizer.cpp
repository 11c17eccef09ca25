#include "project/ImageResizer.h"

#include "model/LayerRasterDrawing.h"
#include "model/MaskPlacement.h"
#include "model/ValueRanges.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/RasterHelpers.h"
#include "platform/gfx/Thumbnail.h"
#include "platform/system/SerialWorker.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

constexpr int64_t maxSide = 30'000;
constexpr int64_t maxCanvasPixels = 200'000'000;

Unexpected<DocumentOperationError> failure(ProjectError::Code code) { return unexpected(DocumentOperationError(ProjectError::of(code))); }
Unexpected<DocumentOperationError> renderFailure() { return unexpected(DocumentOperationError(ExportError::of(ExportError::Code::render))); }

// The box of a layer after scaling by (sx, sy), whole pixels enclosing its
// rotated corners.
LayerTransform scaledBox(const LayerTransform& t, double sx, double sy, LayerSampling sampling)
{
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
        const gfx::Point p = t.documentPoint(u, v);
        minX = std::min(minX, p.x * sx), maxX = std::max(maxX, p.x * sx);
        minY = std::min(minY, p.y * sy), maxY = std::max(maxY, p.y * sy);
    }
    const double x0 = std::floor(minX), y0 = std::floor(minY);
    return {{x0, y0}, {std::ceil(maxX) - x0, std::ceil(maxY) - y0}, 0, false, false, sampling};
}

// A context of the box's pixels whose user space is the old document space.
Expected<gfx::Context, DocumentOperationError> boxContext(const LayerTransform& box, double sx, double sy, bool gray)
{
    auto context = gfx::makeBitmapContext(int64_t(box.size.width), int64_t(box.size.height), gray);
    if (!context) return renderFailure();
    context->translate(-box.origin.x, -box.origin.y);
    context->scale(sx, sy);
    return std::move(*context);
}

} // namespace

SerialWorker& ImageResizer::worker()
{
    static SerialWorker worker("ImageResizer");
    return worker;
}

Expected<ProjectSnapshot, DocumentOperationError> ImageResizer::resize(const ProjectSnapshot& snapshot,
                                                                       const ImageSizeOptions& options,
                                                                       std::stop_token stop, int64_t pixelBudget)
{
    const int64_t W = options.width, H = options.height;
    const double R = options.resolution;
    if (W < 1 || W > maxSide || H < 1 || H > maxSide || !within(R, 1, 9600)) return failure(ProjectError::Code::tooLarge);
    const ProjectManifest& old = snapshot.manifest;

    ProjectSnapshot result;
    ProjectManifest& m = result.manifest;
    m.resolution = R;
    m.documentID = old.documentID;
    m.activeLayerID = old.activeLayerID;
    m.width = W;
    m.height = H;
    m.guides = old.guides;
    if (W == old.width && H == old.height) {
        m.layers = old.layers;
        result.images = snapshot.images;
        result.masks = snapshot.masks;
        return result;
    }
    if (W * H > maxCanvasPixels) return failure(ProjectError::Code::tooLarge);
    const double sx = double(W) / double(old.width), sy = double(H) / double(old.height);
    if (m.guides)
        for (CanvasGuide& guide : *m.guides) guide.position *= guide.axis == CanvasGuide::Axis::vertical ? sx : sy;

    int64_t imagePixels = 0, maskPixels = 0;
    m.layers.reserve(old.layers.size());
    for (const ProjectLayerRecord& record : old.layers) {
        if (stop.stop_requested()) return failure(ProjectError::Code::cancelled);
        const LayerTransform box = scaledBox(record.transform, sx, sy, options.sampling);
        if (!box.isValid()) return failure(ProjectError::Code::tooLarge);
        const int64_t bw = int64_t(box.size.width), bh = int64_t(box.size.height);
        LayerTransform drawn = record.transform;
        drawn.sampling = options.sampling;

        if (record.imageFile) {
            if (bw > maxSide || bh > maxSide || imagePixels + bw * bh > pixelBudget) return failure(ProjectError::Code::tooLarge);
            const auto it = snapshot.images.find(record.id);
            if (it == snapshot.images.end() || !it->second.image) return failure(ProjectError::Code::missingImage);
            auto context = LV_TRY(boxContext(box, sx, sy, false));
            if (!drawLayerRaster(it->second.image, drawn, LayerBlendMode::normal, nullptr, context, drawn.center(), 1, 1))
                return renderFailure();
            gfx::ImageRef image = std::move(context).intoImage();
            auto thumbnail = gfx::makeThumbnail(*image);
            if (!thumbnail) return renderFailure();
            result.images[record.id] = ImportedImage{std::move(image), std::move(*thumbnail), it->second.name, nullptr};
            imagePixels += bw * bh;
        }
        if (record.maskFile) {
            const auto it = snapshot.masks.find(record.id);
            if (it == snapshot.masks.end() || !it->second.image) return failure(ProjectError::Code::missingImage);
            const gfx::Image& mask = *it->second.image;
            if ((mask.width() == 1 && mask.height() == 1) || record.maskPlacement) {
                result.masks[record.id] = it->second;
            } else {
                if (bw > maxSide || bh > maxSide || maskPixels + bw * bh > pixelBudget)
                    return failure(ProjectError::Code::tooLarge);
                auto context = LV_TRY(boxContext(box, sx, sy, true));
                if (!drawLayerMask(it->second.image, drawn, context)) return renderFailure();
                auto asset = makeMaskAsset(std::move(context).intoImage());
                if (!asset) {
                    if (asset.error().code == MaskAssetError::Code::render) return renderFailure();
                    return failure(ProjectError::Code::invalid);
                }
                result.masks[record.id] = std::move(*asset);
                maskPixels += bw * bh;
            }
        }

        ProjectLayerRecord resized = record;
        resized.transform = box;
        if (record.maskPlacement)
            resized.maskPlacement = LayerTransform::fromAffine(
                record.maskPlacement->affineTransform(1, 1).concatenating(gfx::AffineTransform::scale(sx, sy)),
                *record.maskPlacement);
        // New pixels: the effects, text and shape they were drawn from are gone.
        resized.shape.reset();
        resized.effects.reset();
        resized.text.reset();
        m.layers.push_back(std::move(resized));
    }
    return result;
}

} // namespace lv
