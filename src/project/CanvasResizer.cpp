#include "project/CanvasResizer.h"

#include "model/ValueRanges.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/RasterHelpers.h"
#include "platform/gfx/Thumbnail.h"
#include "platform/system/SerialWorker.h"

#include <cmath>

namespace lv {

namespace {

constexpr std::array<std::string_view, 4> unitNames = {"Pixels", "Percent", "Inches", "Centimeters"};
constexpr int64_t maxCanvasPixelsSide = 30'000;

Unexpected<DocumentOperationError> failure(ProjectError::Code code) { return unexpected(DocumentOperationError(ProjectError::of(code))); }

// Rounded half away from zero.
double roundedSide(double v) { return std::round(v); }

Expected<ImportedImage, DocumentOperationError> extensionAsset(int64_t width, int64_t height,
                                                              const CanvasExtensionColor& color, double dx, double dy,
                                                              int64_t oldWidth, int64_t oldHeight)
{
    auto context = gfx::makeBitmapContext(width, height, false);
    if (!context) return unexpected(DocumentOperationError(ExportError::of(ExportError::Code::render)));
    context->setFillColor({color.red, color.green, color.blue, 1});
    context->fillRect(gfx::Rect(0, 0, double(width), double(height)));
    context->setBlendMode(gfx::BlendMode::copy);
    context->setFillColor({0, 0, 0, 0});
    context->fillRect(gfx::Rect(dx, dy, double(oldWidth), double(oldHeight)));
    gfx::ImageRef image = std::move(*context).intoImage();
    auto thumbnail = gfx::makeThumbnail(*image);
    if (!thumbnail) return unexpected(DocumentOperationError(ExportError::of(ExportError::Code::render)));
    return ImportedImage{std::move(image), std::move(*thumbnail), canvasExtensionName, nullptr};
}

} // namespace

std::string_view rawValue(CanvasUnit unit) { return unitNames[static_cast<size_t>(unit)]; }

void CanvasSizeDraft::setDimension(bool isWidth, double value)
{
    const double original = double(isWidth ? originalWidth : originalHeight);
    double pixels = value;
    switch (unit) {
    case CanvasUnit::pixels: break;
    case CanvasUnit::percent: pixels = value / 100 * original; break;
    case CanvasUnit::inches: pixels = value * resolution; break;
    case CanvasUnit::centimeters: pixels = value / 2.54 * resolution; break;
    }
    if (relative) pixels += original;
    (isWidth ? width : height) = pixels;
    if (locked) {
        const double otherOriginal = double(isWidth ? originalHeight : originalWidth);
        (isWidth ? height : width) = otherOriginal * pixels / original;
    }
}

bool CanvasSizeDraft::isValid() const
{
    const auto sideValid = [](double v) {
        if (!std::isfinite(v)) return false;
        const double r = roundedSide(v);
        return r >= 1 && r <= double(maxCanvasPixelsSide);
    };
    return sideValid(width) && sideValid(height);
}

SerialWorker& CanvasResizer::worker()
{
    static SerialWorker worker("CanvasResizer");
    return worker;
}

Expected<ProjectSnapshot, DocumentOperationError> CanvasResizer::resize(const ProjectSnapshot& snapshot,
                                                                        const CanvasSizeOptions& options,
                                                                        int64_t pixelBudget)
{
    const int64_t W = options.width, H = options.height;
    const int64_t w = snapshot.manifest.width, h = snapshot.manifest.height;
    if (W < 1 || W > maxCanvasPixelsSide || H < 1 || H > maxCanvasPixelsSide || options.anchor < 0 || options.anchor > 8)
        return failure(ProjectError::Code::tooLarge);
    double dx = 0, dy = 0;
    if (options.contentOffset) {
        dx = options.contentOffset->x;
        dy = options.contentOffset->y;
    } else {
        const int column = options.anchor % 3, row = options.anchor / 3;
        dx = std::floor(double(W - w) * column * 0.5);
        dy = std::floor(double(H - h) * row * 0.5);
    }
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > maxTransformOrigin || std::fabs(dy) > maxTransformOrigin)
        return failure(ProjectError::Code::invalid);
    if (W == w && H == h && dx == 0 && dy == 0) return snapshot;

    ProjectSnapshot result;
    ProjectManifest& m = result.manifest;
    m.resolution = snapshot.manifest.resolution;
    m.documentID = snapshot.manifest.documentID;
    m.activeLayerID = snapshot.manifest.activeLayerID;
    m.width = W;
    m.height = H;
    if (snapshot.manifest.guides) {
        m.guides = snapshot.manifest.guides;
        for (CanvasGuide& guide : *m.guides) guide.position += guide.axis == CanvasGuide::Axis::vertical ? dx : dy;
    }
    m.layers.reserve(snapshot.manifest.layers.size() + 1);
    for (ProjectLayerRecord record : snapshot.manifest.layers) {
        // Only the canvas moves: effects, text and shapes look the same at the
        // new place, so they stay (and stay editable).
        record.transform.origin.x += dx;
        record.transform.origin.y += dy;
        if (!record.transform.isValid()) return failure(ProjectError::Code::tooLarge);
        if (record.maskPlacement) {
            record.maskPlacement->origin.x += dx;
            record.maskPlacement->origin.y += dy;
        }
        m.layers.push_back(std::move(record));
    }
    result.images = snapshot.images;
    result.masks = snapshot.masks;

    if (options.fill && (w < W || h < H)) {
        int64_t pixels = 0;
        for (const auto& [id, asset] : snapshot.images)
            if (asset.image) pixels += int64_t(asset.image->width()) * asset.image->height();
        if (pixelBudget - pixels < W * H || snapshot.manifest.layers.size() > maxProjectLayers - 1)
            return failure(ProjectError::Code::tooLarge);
        const CanvasExtensionColor& c = *options.fill;
        if (!within(c.red, 0, 1) || !within(c.green, 0, 1) || !within(c.blue, 0, 1)) return failure(ProjectError::Code::invalid);
        auto asset = extensionAsset(W, H, c, dx, dy, w, h);
        if (!asset) return unexpected(std::move(asset).error());
        ProjectLayerRecord extension;
        extension.id = Uuid::random();
        extension.name = canvasExtensionName;
        extension.isVisible = true;
        extension.transform = {{0, 0}, {double(W), double(H)}, 0, false, false, LayerSampling::high};
        extension.imageFile = layerImageFileName(extension.id);
        result.images[extension.id] = std::move(*asset);
        m.layers.insert(m.layers.begin(), std::move(extension));
    }
    return result;
}

} // namespace lv
