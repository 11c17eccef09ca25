#include "gpucanvas/GpuCanvasStack.h"

#include "model/EffectsPlacement.h"
#include "model/LayerEffects.h"
#include "model/LayerHierarchy.h"
#include "model/PerspectiveDistort.h"
#include "model/MaskPlacement.h"
#include "model/RasterSnapshot.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/DownsampleCache.h"
#include "platform/gpu/GpuTexture.h"
#include "render/DraftDrawing.h"
#include "render/LayerDrawing.h"
#include "render/LiveEffectsDrawing.h"
#include "render/TiledLayerRenderer.h"
#include "render/TiledPieceCache.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace lv {

namespace {

bool hasEnabledEffects(const ImageLayer& layer) { return layer.effects && !layer.effects->enabledOnly().isEmpty(); }

gpu::GpuError processorDraws(const char* why) { return gpu::gpuError(gpu::GpuError::Kind::disabled, why); }

// The product of a layer's folders' masks (output pixels), when it is in a
// folder with a mask.
using FolderMasks = std::optional<gpu::GpuImage>;

// A layer's picture cut by its own coverage `mask` (gray; none: uncut) and
// by its folders' masks, and faded: the masks multiplied first, then the
// image scaled by them and the opacity as one 8-bit factor, as the
// processor clips to the folders and the layer's mask and fades the layer
// in one drawing.
gpu::GpuImage cutAndFaded(const gpu::GpuImage& image, const std::optional<gpu::GpuImage>& mask,
                          const FolderMasks& folders, double opacity)
{
    if (!folders) return mask ? image.maskedByRed(mask->withOpacity(opacity)) : image.withOpacity(opacity);
    const gpu::GpuImage coverage = mask ? mask->maskedByRed(*folders, gpu::GpuImage::constant(0, 0, 0, 1)) : *folders;
    return image.cutByRed(coverage, opacity);
}

// The effects the canvas's cache holds for a layer (they carry its pixels
// and mask) where the processor draws them: at their own placement, else
// over the layer's `frame` grown by their margin; faded by the layer's
// opacity and cut by its folders' masks in one step, as any layer.
Expected<gpu::GpuImage, gpu::GpuError> placedEffects(const EffectsPreview& effects, const LayerTransform& frame,
                                                     double opacity, const FolderMasks& folders,
                                                     GpuCompositor& compositor, const GpuPlacement& placement)
{
    const LayerTransform at =
        effects.placement ? *effects.placement
                          : expandedForMargin(frame, effects.image->width(), effects.image->height(), effects.inset);
    const gpu::GpuImage placed =
        LV_TRY(compositor.placeRaster(effects.image, at, placement, false, GpuCompositor::Levels::replaced));
    return cutAndFaded(placed, std::nullopt, folders, opacity);
}

// Where the cache gives the effects behind the pixels alone (its picture
// shows reduced or previous pixels): those effects with the layer's own
// `pixels` through its mask over them, and the effects over the pixels
// through their alpha on top, faded and cut as one picture, as the
// processor composes them apart. `stored`: the layer's own image, kept in
// the texture cache as the composition keeps it.
Expected<gpu::GpuImage, gpu::GpuError> effectsUnderPixels(const EffectsPreview& effects, const gfx::ImageRef& pixels,
                                                          const gfx::ImageRef& mask, const LayerTransform& T,
                                                          bool stored, double opacity, const FolderMasks& folders,
                                                          GpuCompositor& compositor, const GpuPlacement& placement)
{
    const LayerTransform at = expandedForMargin(T, effects.under->width(), effects.under->height(), effects.inset);
    const gpu::GpuImage under =
        LV_TRY(compositor.placeRaster(effects.under, at, placement, false, GpuCompositor::Levels::replaced));
    const auto levels = stored ? GpuCompositor::Levels::lasting : GpuCompositor::Levels::processor;
    gpu::GpuImage image = LV_TRY(compositor.placeRaster(pixels, T, placement, false, levels));
    if (mask) image = image.maskedByRed(LV_TRY(compositor.placeLayerMask(mask, T, placement, pixels->width(), levels)));
    gpu::GpuImage picture = image.blendedOver(under, gfx::BlendMode::normal);
    if (effects.over) {
        // The effects over the pixels per unit of their alpha, times the placed pixels' alpha.
        const gpu::GpuImage over =
            LV_TRY(compositor.placeRaster(effects.over, at, placement, false, GpuCompositor::Levels::replaced));
        picture = over.maskedByAlpha(image).blendedOver(picture, gfx::BlendMode::normal);
    }
    return cutAndFaded(picture, std::nullopt, folders, opacity);
}

// A layer with effects as the processor's frame shows it while the cache
// holds a render of its effects: those effects (they carry the pixels and
// the mask; of the `previewed` pixels of a prepared result, else of the
// stored ones), asked with the mask and transform the processor asks with,
// in place of the layer or of an edit's preview of it (a prepared result, a
// shape or a mask under a free transform). Nothing while they render: the
// layer or the preview is drawn meanwhile.
std::optional<Expected<gpu::GpuImage, gpu::GpuError>> cachedEffectsImage(
    const ImageLayer& layer, const gfx::ImageRef& previewed, const gfx::ImageRef& mask, const LayerTransform& T,
    const CanvasLiveSources& live, const LayerMap& layers, GpuCompositor& compositor, const GpuPlacement& placement,
    const FolderMasks& folders)
{
    if (!hasEnabledEffects(layer) || !layer.asset || !layer.asset->image || !live.requestEffects) return std::nullopt;
    const auto cached = live.requestEffects(previewed ? withPreviewedPixels(layer, previewed) : layer, mask, T,
                                            live.display.maskPlacementOf(layer));
    if (!cached || !cached->image) return std::nullopt;
    const double opacity = LayerHierarchy::effectiveOpacity(layer, layers);
    if (cached->under)
        return effectsUnderPixels(*cached, previewed ? previewed : layer.asset->image, mask, T, !previewed, opacity,
                                  folders, compositor, placement);
    return placedEffects(*cached, T, opacity, folders, compositor, placement);
}

// A gradient being dragged is drawn here from its settings rather than from
// the tiles the processor filled (drawsGradientItself says when).
bool drawsItsGradient(const LiveStroke& stroke)
{
    return stroke.kind == LiveStroke::Kind::gradient && stroke.gradient && drawsGradientItself(*stroke.gradient);
}

// Stroke pixels land one to one on output pixels. The processor draws a
// stroke's painted pieces snapped to device pixels and combined apart from
// the stored pixels, so at other placements (zoom other than 100 % or 200 %
// and above, pans by parts of a pixel, turned layers) the two pictures part
// by more than the frame's tolerance: those frames are the processor's.
bool onWholePixels(const gfx::AffineTransform& m)
{
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    return std::abs(m.a - 1) < 1e-9 && std::abs(m.d - 1) < 1e-9 && std::abs(m.b) < 1e-9 && std::abs(m.c) < 1e-9 &&
           whole(m.tx) && whole(m.ty);
}

// Whether the stroke's pixels land on output pixels other than one to one.
bool drawnResampled(const LiveStroke& stroke, const GpuPlacement& placement)
{
    return !onWholePixels(
        stroke.paintTransform.affineTransform(double(stroke.width), double(stroke.height)).concatenating(placement.mapping));
}

// Tiles that lie on whole stroke pixels: the texture takes them one to one
// (lifted pixels moved by part of a pixel are first laid on whole pixels).
bool onWholeStrokePixels(const std::vector<BrushPatch>& patches)
{
    const auto whole = [](double v) { return v == std::round(v); };
    return std::all_of(patches.begin(), patches.end(), [&](const BrushPatch& p) {
        return whole(p.rect.minX()) && whole(p.rect.minY()) && whole(p.rect.width()) && whole(p.rect.height());
    });
}

// The rectangle `r` of a W × H raster placed by `t` as a box of its own in
// the document: the transform cut down to it (same turn and mirroring).
LayerTransform partOf(const LayerTransform& t, double W, double H, const gfx::Rect& r)
{
    LayerTransform part = t;
    const gfx::Point centre = t.affineTransform(W, H).apply(gfx::Point{r.midX(), r.minY() + r.height() / 2});
    part.size = {r.width() * t.size.width / W, r.height() * t.size.height / H};
    part.origin = {centre.x - part.size.width / 2, centre.y - part.size.height / 2};
    return part;
}

// The rectangle `r` of a stroke's grid as a box of its own in the document.
LayerTransform gridPart(const LiveStroke& stroke, const gfx::Rect& r)
{
    return partOf(stroke.paintTransform, double(stroke.width), double(stroke.height), r);
}

// The level the processor reduces a stroke's pieces to at this placement
// (none for "Nearest" layers).
int strokeLevel(const LiveStroke& stroke, const GpuPlacement& placement)
{
    return rasterPlacementRule(stroke.paintTransform, stroke.width, placement.scale).level;
}

// The stroke's texture (the stored pixels or mask over the source rectangle,
// the painted tiles written over them) placed by the stroke's transform; a
// mask stroke's texture is one gray channel. Resampled, it is drawn from the
// level the processor reduces the stroke's pieces to, which the processor
// counts from the stored pixels' corner `levelOrigin` (a layer placed at an
// odd document pixel has it off the stroke grid's own level grid): the
// texture is reduced on that grid, starting as far before its corner as
// the grid does, transparent there as the processor's pieces are. A mask's
// level is reduced as the processor reduces its pieces (`maskBeyond`).
// `atLevel`: that level in place of the one the stroke's own pieces take.
Expected<gpu::GpuImage, gpu::GpuError>
strokeTextureImage(const LiveStroke& stroke, const gfx::ImageRef& source, GpuCanvasRenderer& renderer,
                   const GpuPlacement& placement, gfx::Point levelOrigin = {},
                   const std::optional<GpuCanvasRenderer::MaskBeyond>& maskBeyond = std::nullopt,
                   std::optional<int> atLevel = std::nullopt, const std::vector<gfx::Rect>* within = nullptr)
{
    const gfx::AffineTransform toOutput =
        stroke.paintTransform.affineTransform(double(stroke.width), double(stroke.height)).concatenating(placement.mapping);
    const int level = onWholePixels(toOutput) ? 0 : atLevel ? *atLevel : strokeLevel(stroke, placement);
    int shiftX = 0, shiftY = 0;
    if (level > 0) {
        const std::optional<int64_t> x = levelGridShift(levelOrigin.x, level), y = levelGridShift(levelOrigin.y, level);
        // The editor lays the stored raster at a whole stroke pixel (the
        // stroke's grid is the stored one grown by whole pixels) and a
        // painted raster's grid at whole pixels too (every raster it makes
        // is cut on whole stroke pixels): only a value made by hand could
        // bring a part pixel here, and its frame is the processor's.
        if (!x || !y) return unexpected(processorDraws("a stroke reduced on a grid of part pixels"));
        shiftX = int(*x), shiftY = int(*y);
    }
    std::shared_ptr<const gpu::GpuTexture> texture;
    if (drawsItsGradient(stroke))
        texture = LV_TRY(renderer.gradientTexture(stroke, source));
    else
        texture = LV_TRY(renderer.sharedStrokeTexture(stroke, source, level > 0 ? within : nullptr));
    if (!onWholePixels(toOutput)) {
        if (level == 0)
            return gpu::GpuImage::raster(placedRaster(std::move(texture), stroke.paintTransform, stroke.width,
                                                      stroke.height, placement, level, stroke.isMask));
        texture = LV_TRY(renderer.reducedTexture(*texture, level, stroke.isMask, shiftX, shiftY, maskBeyond));
        // The reduced grid's box: the stroke grid grown by the shift before its corner.
        const gfx::Rect box(-shiftX, -shiftY, double(stroke.width + shiftX), double(stroke.height + shiftY));
        return gpu::GpuImage::raster(placedRaster(std::move(texture),
                                                  shiftX || shiftY ? gridPart(stroke, box) : stroke.paintTransform,
                                                  stroke.width + shiftX, stroke.height + shiftY, placement, level,
                                                  stroke.isMask));
    }
    const RasterPlacementRule rule = rasterPlacementRule(stroke.paintTransform, stroke.width, placement.scale);
    gpu::GpuPlacedRaster placed;
    placed.texture = std::move(texture);
    placed.rasterToOutput = toOutput;
    placed.rasterWidth = double(stroke.width);
    placed.rasterHeight = double(stroke.height);
    placed.linear = rule.linear;
    placed.antialiased = rule.antialiased;
    placed.highQuality = rule.highQuality;
    placed.grayMask = stroke.isMask;
    return gpu::GpuImage::raster(std::move(placed));
}

// Where the processor lays a resampled stroke's pieces over the layer's
// stored pixels: each painted cell of the stroke grid (the painted tiles
// grown by the piece margin, per 256-pixel cell, aligned to the level's unit
// from `origin`, cut to `reach`). Inside them it shows the stroke's pieces,
// outside them the stored pixels drawn as an ordinary layer (their own
// antialiased edge, their own level): the two differ along the stored
// pixels' edge and wherever the level's grid parts, so the texture path lays
// them out the same way. The processor clips to each interior unantialiased:
// on an upright layer snapped to whole output pixels (the rectangles here are
// those output pixels, `toOutput` the identity); on a turned layer along the
// turned edges, each output pixel whose centre lies inside (the rectangles
// are then in the layer's own frame, which `toOutput` maps to output pixels).
PieceInteriors pieceInteriors(const LiveStroke& stroke, const GpuPlacement& placement, int level, gfx::Point origin,
                              const gfx::Rect& reach);

// A piece's interior let out by `margin` on each side where it reaches
// `edges`, as the processor lets its pieces out there.
gfx::Rect letOutAtEdges(const gfx::Rect& interior, const gfx::Rect& edges, double margin)
{
    const double x0 = interior.minX() <= edges.minX() ? interior.minX() - margin : interior.minX();
    const double y0 = interior.minY() <= edges.minY() ? interior.minY() - margin : interior.minY();
    const double x1 = interior.maxX() >= edges.maxX() ? interior.maxX() + margin : interior.maxX();
    const double y1 = interior.maxY() >= edges.maxY() ? interior.maxY() + margin : interior.maxY();
    return gfx::Rect(x0, y0, x1 - x0, y1 - y0);
}

// The same for painted rectangles `rects` of a W × H raster placed by `t`,
// in cells of `cellSize` from `origin`: each piece's region is cut to
// `bounds`, and its interior let out where it reaches `edges`.
struct PieceLayout {
    double cellSize = 256;
    gfx::Point origin;
    gfx::Rect bounds, edges;
};

PieceInteriors pieceInteriors(const std::vector<gfx::Rect>& rects, const LayerTransform& t, double W, double H,
                              const GpuPlacement& placement, int level, const PieceLayout& layout)
{
    const double fx = t.flipX ? -1.0 : 1.0, fy = t.flipY ? -1.0 : 1.0;
    const gfx::AffineTransform T = gfx::AffineTransform::scale(fx, fy)
                                       .concatenating(gfx::AffineTransform::rotation(t.radians()))
                                       .concatenating(gfx::AffineTransform::translation(t.center().x, t.center().y))
                                       .concatenating(placement.mapping);
    const bool upright = std::fabs(T.b) < 1e-9 && std::fabs(T.c) < 1e-9 && T.a != 0 && T.d != 0;
    const double w = t.size.width, h = t.size.height;
    const double margin = pieceMargin(level), unit = std::ldexp(1.0, level);
    const gfx::Rect& edges = layout.edges;
    PieceInteriors out;
    if (!upright) out.toOutput = T;
    for (const gfx::Rect& cell : cellRects(rects, std::nullopt, margin, layout.cellSize, unit, layout.origin)) {
        const gfx::Rect region =
            alignedOutward(cell.insetBy(-margin, -margin), unit, layout.origin).intersection(layout.bounds);
        if (region.isEmpty() || region.width() < 1 || region.height() < 1) continue;
        gfx::Rect interior = cell.intersection(region);
        if (interior.isEmpty()) continue;
        interior = letOutAtEdges(interior, edges, margin);
        const gfx::Rect drawn(-w / 2 + interior.minX() / W * w, -h / 2 + interior.minY() / H * h,
                              interior.width() / W * w, interior.height() / H * h);
        if (!upright) {
            out.rects.push_back(drawn);
            continue;
        }
        const gfx::Rect R = T.apply(drawn);
        const double left = std::round(R.minX()), top = std::round(R.minY());
        const double right = std::round(R.maxX()), bottom = std::round(R.maxY());
        if (right > left && bottom > top) out.rects.emplace_back(left, top, right - left, bottom - top);
    }
    return out;
}

PieceInteriors pieceInteriors(const LiveStroke& stroke, const GpuPlacement& placement, int level, gfx::Point origin,
                              const gfx::Rect& reach)
{
    std::vector<gfx::Rect> rects;
    rects.reserve(stroke.patches.size());
    for (const BrushPatch& p : stroke.patches) rects.push_back(p.rect);
    return pieceInteriors(rects, stroke.paintTransform, double(stroke.width), double(stroke.height), placement, level,
                          PieceLayout{256, origin, reach, reach});
}

// The two gray pictures of `interiors` over `box` (output pixels): white
// inside them, and black inside them. Turned interiors are filled with the
// processor's own unantialiased clip, so each output pixel falls on the same
// side of a turned edge on both paths.
Expected<std::pair<gfx::ImageRef, gfx::ImageRef>, gpu::GpuError> interiorPictures(const PieceInteriors& interiors,
                                                                                  const gfx::IntRect& box)
{
    const auto noRoom = [] { return unexpected(gpu::gpuError(gpu::GpuError::Kind::overLimit, "no room for the pieces' masks")); };
    if (interiors.toOutput) {
        auto inside = gfx::Context::make(box.width, box.height, gfx::PixelFormat::gray8);
        auto holes = gfx::Context::make(box.width, box.height, gfx::PixelFormat::gray8);
        if (!inside || !holes) return noRoom();
        holes->setFillColor(gfx::Color::gray(1));
        holes->fillRect(gfx::Rect(0, 0, double(box.width), double(box.height)));
        for (auto [picture, value] : {std::pair{&*inside, 1.0}, std::pair{&*holes, 0.0}}) {
            picture->translate(-double(box.x), -double(box.y));
            picture->concat(*interiors.toOutput);
            picture->setFillColor(gfx::Color::gray(value));
            for (const gfx::Rect& r : interiors.rects) {
                picture->save();
                picture->setShouldAntialias(false);
                picture->clipToRect(r);
                picture->setBlendMode(gfx::BlendMode::copy);
                picture->fillRect(r.insetBy(-2, -2));
                picture->restore();
            }
            picture->setFillColor(gfx::Color::gray(1 - value));
            for (const gfx::Rect& r : interiors.excluded) {
                picture->save();
                picture->setShouldAntialias(false);
                picture->clipToRect(r);
                picture->setBlendMode(gfx::BlendMode::copy);
                picture->fillRect(r.insetBy(-2, -2));
                picture->restore();
            }
        }
        return std::pair{std::move(*inside).intoImage(), std::move(*holes).intoImage()};
    }
    auto inside = gfx::Bitmap::make(box.width, box.height, gfx::PixelFormat::gray8);
    auto holes = gfx::Bitmap::make(box.width, box.height, gfx::PixelFormat::gray8);
    if (!inside || !holes) return noRoom();
    for (int64_t y = 0; y < box.height; ++y) {
        std::fill_n(inside->row(int(y)), box.width, uint8_t(0));
        std::fill_n(holes->row(int(y)), box.width, uint8_t(255));
    }
    for (const gfx::Rect& r : interiors.rects)
        for (int64_t y = int64_t(r.minY()) - box.y; y < int64_t(r.maxY()) - box.y; ++y) {
            const int64_t x0 = int64_t(r.minX()) - box.x, n = int64_t(r.width());
            std::fill_n(inside->row(int(y)) + x0, n, uint8_t(255));
            std::fill_n(holes->row(int(y)) + x0, n, uint8_t(0));
        }
    return std::pair{std::move(*inside).intoImage(), std::move(*holes).intoImage()};
}

// `pieces` inside the interiors (which never overlap), `stored` outside
// them, both cut by the two gray pictures of the interiors: a fixed number
// of passes however many pieces there are.
Expected<gpu::GpuImage, gpu::GpuError> laidOut(const gpu::GpuImage& pieces, const gpu::GpuImage& stored,
                                               const PieceInteriors& interiors, const gfx::IntRect& region,
                                               PieceMasks& masks, GpuCompositor& compositor)
{
    PieceInteriors shown{interiors.toOutput, {}, interiors.excluded};
    const gfx::Rect within = region.toRect();
    gfx::Rect U = gfx::Rect::null();
    for (const gfx::Rect& r : interiors.rects) {
        // Output pixels a turned interior may reach: its bounding box.
        const gfx::Rect reached = interiors.toOutput ? interiors.toOutput->apply(r).integral() : r;
        const gfx::Rect cut = reached.intersection(within);
        if (cut.isEmpty()) continue;
        shown.rects.push_back(interiors.toOutput ? r : cut);
        U = U.unionWith(cut);
    }
    if (shown.rects.empty()) return stored;
    const gfx::IntRect box{int64_t(U.minX()), int64_t(U.minY()), int64_t(U.width()), int64_t(U.height())};
    if (masks.interiors != shown || masks.box != box || !masks.inside || !masks.holes) {
        auto [inside, holes] = LV_TRY(interiorPictures(shown, box));
        masks.interiors = shown;
        masks.box = box;
        masks.inside = std::move(inside);
        masks.holes = std::move(holes);
    }
    const auto placed = [&](const gfx::ImageRef& image) -> Expected<gpu::GpuImage, gpu::GpuError> {
        gpu::GpuPlacedRaster raster;
        raster.texture = LV_TRY(compositor.texture(image));
        raster.rasterToOutput = gfx::AffineTransform::translation(double(masks.box.x), double(masks.box.y));
        raster.rasterWidth = double(masks.box.width);
        raster.rasterHeight = double(masks.box.height);
        raster.grayMask = true;
        return gpu::GpuImage::raster(std::move(raster));
    };
    const gpu::GpuImage inside = LV_TRY(placed(masks.inside));
    const gpu::GpuImage holes =
        LV_TRY(placed(masks.holes)).blendedOver(gpu::GpuImage::constant(1, 1, 1, 1), gfx::BlendMode::normal);
    return pieces.maskedByRed(inside).blendedOver(stored.maskedByRed(holes), gfx::BlendMode::normal);
}

// A mask stroke drawn resampled, laid out as the processor draws it:
// inside the pieces the painted mask (`painted`, placed from its level) cut
// at `reach` (stroke pixels), with the edge pixels there repeated and the
// edge antialiased as the processor clips each piece to its rectangle;
// outside them `outside`. `sampledAs`: the pieces sampled as that placed
// raster is, in place of their own sampling.
Expected<gpu::GpuImage, gpu::GpuError> maskPiecesLaidOut(const LiveStroke& stroke, const gpu::GpuImage& painted,
                                                         const gpu::GpuImage& outside, int level, const gfx::Rect& reach,
                                                         const GpuPlacement& placement, const gfx::IntRect& region,
                                                         PieceMasks& masks, GpuCompositor& compositor,
                                                         const gpu::GpuPlacedRaster* sampledAs = nullptr,
                                                         const std::optional<gfx::Rect>& cutAt = std::nullopt)
{
    const double unit = std::ldexp(1.0, level);
    const gfx::Point origin = stroke.sourceRect.origin;
    const PieceInteriors interiors = pieceInteriors(stroke, placement, level, origin, reach);
    if (painted.op() != gpu::GpuImage::Op::raster) return unexpected(processorDraws("a mask stroke without a texture"));
    // The level was reduced on the stored mask's grid: its raster starts
    // that far before the stroke grid's corner.
    const std::optional<int64_t> shiftX = levelGridShift(origin.x, level), shiftY = levelGridShift(origin.y, level);
    // Never off whole pixels from the editor (see strokeTextureImage).
    if (!shiftX || !shiftY) return unexpected(processorDraws("a stroke reduced on a grid of part pixels"));
    gpu::GpuPlacedRaster part = painted.node()->placed;
    part.rasterToOutput = gfx::AffineTransform::translation(reach.minX() + *shiftX, reach.minY() + *shiftY)
                              .concatenating(part.rasterToOutput);
    // Cut where the mask ends (`cutAt`'s far edges), as the processor cuts
    // its pieces, where the reach goes on past it to the level's grid.
    part.rasterWidth = cutAt ? std::min(reach.width(), cutAt->maxX() - reach.minX()) : reach.width();
    part.rasterHeight = cutAt ? std::min(reach.height(), cutAt->maxY() - reach.minY()) : reach.height();
    part.windowX = std::llround((reach.minX() + *shiftX) / unit);
    part.windowY = std::llround((reach.minY() + *shiftY) / unit);
    part.windowWidth = std::llround(std::ceil(reach.width() / unit));
    part.windowHeight = std::llround(std::ceil(reach.height() / unit));
    if (sampledAs) {
        part.linear = sampledAs->linear;
        part.highQuality = sampledAs->highQuality;
        part.antialiased = sampledAs->antialiased;
        part.lanczosReachX = sampledAs->lanczosReachX;
        part.lanczosReachY = sampledAs->lanczosReachY;
    }
    // A gradient drawn here from its settings fills every tile the
    // processor's pieces show: the pieces cover the reach.
    if (drawsItsGradient(stroke)) return gpu::GpuImage::raster(std::move(part));
    return laidOut(gpu::GpuImage::raster(std::move(part)), outside, interiors, region, masks, compositor);
}

// A mask stroke's canvas as the processor's pieces past the mask's box hold
// it, placed as strokeTextureImage places the texture: the stored mask and
// the painted tiles, and nothing where neither lies (the stroke's texture
// holds the mask's border value there), reduced `level` times on the stored
// mask's grid.
Expected<gpu::GpuImage, gpu::GpuError> strokeCanvasPastBox(const LiveStroke& stroke, const gfx::ImageRef& source,
                                                           GpuCanvasRenderer& renderer, const GpuPlacement& placement,
                                                           int level)
{
    const std::shared_ptr<const gpu::GpuTexture> full = LV_TRY(renderer.sharedStrokeTexture(stroke, source));
    auto canvas = LV_TRY(gpu::GpuFramebuffer::create(renderer.context(), full->width(), full->height(), full->format()));
    LV_TRY(canvas.clear(0, 0, 0, 1));
    auto texture = std::make_shared<gpu::GpuTexture>(std::move(canvas.texture()));
    const gfx::Rect whole(0, 0, double(full->width()), double(full->height()));
    const auto copied = [&](const gfx::Rect& r) -> Expected<void, gpu::GpuError> {
        const gfx::Rect c = r.integral().intersection(whole);
        if (c.isEmpty()) return {};
        const gfx::IntRect at{int64_t(c.minX()), int64_t(c.minY()), int64_t(c.width()), int64_t(c.height())};
        return texture->copyRectFrom(*full, at, at.x, at.y);
    };
    LV_TRY(copied(stroke.sourceRect));
    for (const BrushPatch& p : stroke.patches) LV_TRY(copied(p.rect));
    if (level == 0)
        return gpu::GpuImage::raster(
            placedRaster(std::move(texture), stroke.paintTransform, stroke.width, stroke.height, placement, 0, true));
    const std::optional<int64_t> x = levelGridShift(stroke.sourceRect.minX(), level);
    const std::optional<int64_t> y = levelGridShift(stroke.sourceRect.minY(), level);
    // Never off whole pixels from the editor (see strokeTextureImage).
    if (!x || !y) return unexpected(processorDraws("a stroke reduced on a grid of part pixels"));
    const int shiftX = int(*x), shiftY = int(*y);
    auto reduced = LV_TRY(renderer.reducedTexture(*texture, level, true, shiftX, shiftY));
    const gfx::Rect box(-shiftX, -shiftY, double(stroke.width + shiftX), double(stroke.height + shiftY));
    return gpu::GpuImage::raster(placedRaster(std::move(reduced),
                                              shiftX || shiftY ? gridPart(stroke, box) : stroke.paintTransform,
                                              stroke.width + shiftX, stroke.height + shiftY, placement, level, true));
}

// Paint past a turned mask's box drawn smaller at "High quality", over
// `inBox` (the mask within its box) as the processor lays it: each piece of
// the stroke canvas (`painted`, placed from its level) whose interior
// reaches past the box, resized on its own grid before it is sampled (as
// the processor resizes each image it clips to), shown inside its interior
// less the box (unantialiased, as the processor clips there) and cut where
// the paint ends.
Expected<gpu::GpuImage, gpu::GpuError> turnedPiecesPastBox(const LiveStroke& stroke, const gpu::GpuImage& painted,
                                                           const gpu::GpuImage& inBox, int level,
                                                           const GpuPlacement& placement, GpuCompositor& compositor,
                                                           const gfx::IntRect& region, PieceMasks& masks)
{
    if (painted.op() != gpu::GpuImage::Op::raster) return unexpected(processorDraws("a mask stroke without a texture"));
    const gfx::Rect& S = stroke.sourceRect;
    const double unit = std::ldexp(1.0, level), margin = pieceMargin(level);
    gfx::Rect U(0, 0, double(stroke.width), double(stroke.height));
    std::vector<gfx::Rect> rects;
    for (const BrushPatch& p : stroke.patches) {
        U = U.unionWith(p.rect);
        rects.push_back(p.rect);
    }
    const gfx::Rect reach = alignedOutward(U, unit, S.origin);
    const std::optional<int64_t> shiftX = level > 0 ? levelGridShift(S.origin.x, level) : 0;
    const std::optional<int64_t> shiftY = level > 0 ? levelGridShift(S.origin.y, level) : 0;
    // Never off whole pixels from the editor (see strokeTextureImage).
    if (!shiftX || !shiftY) return unexpected(processorDraws("a stroke reduced on a grid of part pixels"));
    const gpu::GpuPlacedRaster& source = painted.node()->placed;
    // The stroke's frame: its box centred, turned and placed on the output.
    const LayerTransform& t = stroke.paintTransform;
    const double W = double(stroke.width), H = double(stroke.height), w = t.size.width, h = t.size.height;
    const gfx::AffineTransform toOutput = gfx::AffineTransform::scale(t.flipX ? -1.0 : 1.0, t.flipY ? -1.0 : 1.0)
                                              .concatenating(gfx::AffineTransform::rotation(t.radians()))
                                              .concatenating(gfx::AffineTransform::translation(t.center().x, t.center().y))
                                              .concatenating(placement.mapping);
    const auto inFrame = [&](const gfx::Rect& r) {
        return gfx::Rect(-w / 2 + r.minX() / W * w, -h / 2 + r.minY() / H * h, r.width() / W * w, r.height() / H * h);
    };
    // Output pixels per level pixel along the stroke grid's axes.
    const gfx::AffineTransform& m = source.rasterToOutput;
    const double sx = std::hypot(m.a, m.b) * unit, sy = std::hypot(m.c, m.d) * unit;
    gpu::GpuImage shown = inBox;
    size_t index = 0;
    for (const gfx::Rect& cell : cellRects(rects, std::nullopt, margin, 256, unit, S.origin)) {
        const gfx::Rect piece = alignedOutward(cell.insetBy(-margin, -margin), unit, S.origin).intersection(reach);
        if (piece.isEmpty() || piece.width() < 1 || piece.height() < 1) continue;
        gfx::Rect interior = cell.intersection(piece);
        if (interior.isEmpty()) continue;
        interior = letOutAtEdges(interior, reach, margin);
        if (S.contains(interior)) continue;
        const gfx::IntRect window{std::llround((piece.minX() + double(*shiftX)) / unit),
                                  std::llround((piece.minY() + double(*shiftY)) / unit), std::llround(piece.width() / unit),
                                  std::llround(piece.height() / unit)};
        const gfx::TurnedReduction r = gfx::turnedReduction(window.width, window.height, std::min(1.0, sx),
                                                            std::min(1.0, sy),
                                                            gfx::Rect(0, 0, double(window.width), double(window.height)));
        const double stepX = double(window.width) / double(r.fullWidth);
        const double stepY = double(window.height) / double(r.fullHeight);
        gpu::GpuPlacedRaster placed;
        placed.texture = LV_TRY(compositor.resizedPart(*source.texture, window, r));
        placed.rasterToOutput =
            gfx::AffineTransform{stepX * unit, 0, 0, stepY * unit, piece.minX() + double(*shiftX) + double(r.cells.x) * stepX * unit,
                                 piece.minY() + double(*shiftY) + double(r.cells.y) * stepY * unit}
                .concatenating(m);
        placed.rasterWidth = double(r.cells.width);
        placed.rasterHeight = double(r.cells.height);
        // Cut where the paint ends, where the piece reaches on past it.
        if (piece.maxX() > U.maxX())
            placed.rasterWidth = std::min(placed.rasterWidth, (U.maxX() - piece.minX()) / (stepX * unit) - double(r.cells.x));
        if (piece.maxY() > U.maxY())
            placed.rasterHeight =
                std::min(placed.rasterHeight, (U.maxY() - piece.minY()) / (stepY * unit) - double(r.cells.y));
        placed.grayMask = true;
        placed.antialiased = true;
        placed.highQuality = true;
        if (index == masks.each.size()) masks.each.emplace_back();
        const PieceInteriors interiors{toOutput, {inFrame(interior)}, {inFrame(S)}};
        shown = LV_TRY(laidOut(gpu::GpuImage::raster(std::move(placed)), shown, interiors, region, masks.each[index],
                               compositor));
        ++index;
    }
    masks.each.resize(index);
    return shown;
}

// A folder's or an adjustment layer's mask being painted, drawn resampled
// as the processor clips to it: the stored mask placed as when nothing
// paints (a folder's from the level the zoom calls for, an adjustment
// layer's from its full size), and inside the stroke's pieces the painted
// mask from that same level, sampled as the stored mask is. Turned and
// drawn smaller at "High quality", the painted level itself in the stored
// one's place within the box, and the pieces only past the box.
Expected<gpu::GpuImage, gpu::GpuError> paintedMaskResampled(const LiveStroke& stroke, const ImageLayer& layer,
                                                            const LayerTransform& T, GpuCanvasRenderer& renderer,
                                                            const GpuPlacement& placement, GpuCompositor& compositor,
                                                            const gfx::IntRect& region, PieceMasks& masks)
{
    const gfx::ImageRef& mask = layer.mask->asset.image;
    int level = 0;
    if (layer.isGroup) {
        // The level the processor's downsample cache gives: none deeper than
        // the first at which the mask is one pixel.
        int deepest = 0;
        while ((int64_t(1) << deepest) < std::max(mask->width(), mask->height())) ++deepest;
        level = std::min({gfx::DownsampleCache::levelForScale(T.size.width * placement.scale / double(mask->width())),
                          gfx::DownsampleCache::maxLevel, deepest});
    }
    const double unit = std::ldexp(1.0, level);
    const gfx::Rect& S = stroke.sourceRect;
    const std::optional<LayerMask>& strokeMask = stroke.layer.mask;
    const gfx::ImageRef strokeMaskImage = strokeMask ? strokeMask->asset.image : nullptr;
    gfx::Rect U(0, 0, double(stroke.width), double(stroke.height));
    for (const BrushPatch& p : stroke.patches) U = U.unionWith(p.rect);
    const gfx::IntRect storedBox{std::llround(S.minX()), std::llround(S.minY()), std::llround(S.width()),
                                 std::llround(S.height())};
    // Turned and drawn smaller at "High quality", the processor resizes the
    // mask's level as one image to about its drawn size before it samples
    // it: within the mask's box the level as painted (the stroke canvas cut
    // to the box, its far edges repeated, reduced as the stored level is)
    // takes the stored level's place and is resized on the same grid, so
    // that where nothing is painted the picture stays as it was.
    if (T.sampling == LayerSampling::high) {
        const gfx::AffineTransform m =
            T.affineTransform(double(mask->width()), double(mask->height())).concatenating(placement.mapping);
        const bool keepsAxes = std::fabs(m.b) < 1e-9 && std::fabs(m.c) < 1e-9;
        if (!keepsAxes && (std::hypot(m.a, m.b) * unit < 1 || std::hypot(m.c, m.d) * unit < 1)) {
            const gpu::GpuImage inBox =
                LV_TRY(strokeTextureImage(stroke, strokeMaskImage, renderer, placement, S.origin,
                                          GpuCanvasRenderer::MaskBeyond{0, storedBox}, level));
            const std::optional<int64_t> shiftX = level > 0 ? levelGridShift(S.origin.x, level) : 0;
            const std::optional<int64_t> shiftY = level > 0 ? levelGridShift(S.origin.y, level) : 0;
            if (inBox.op() == gpu::GpuImage::Op::raster && shiftX && shiftY) {
                const int64_t levelW = (mask->width() + (int64_t(1) << level) - 1) >> level;
                const int64_t levelH = (mask->height() + (int64_t(1) << level) - 1) >> level;
                GpuCompositor::PaintedLevel paintedLevel{
                    inBox.node()->placed.texture,
                    {std::llround((S.minX() + double(*shiftX)) / unit),
                     std::llround((S.minY() + double(*shiftY)) / unit), levelW, levelH}};
                const gpu::GpuImage shown = LV_TRY(compositor.placeFolderMask(
                    mask, T, placement, GpuCompositor::Levels::lasting, region, layer.isGroup, &paintedLevel));
                const bool pastBox = std::any_of(stroke.patches.begin(), stroke.patches.end(),
                                                 [&](const BrushPatch& p) { return !S.contains(p.rect); });
                // Nothing of the box in the region: the mask shows nothing here.
                if (shown.op() != gpu::GpuImage::Op::raster && !pastBox) return shown;
                if (paintedLevel.used && !pastBox) return shown;
                if (paintedLevel.used || shown.op() != gpu::GpuImage::Op::raster) {
                    const gpu::GpuImage pastIt =
                        drawsItsGradient(stroke)
                            ? LV_TRY(strokeTextureImage(stroke, strokeMaskImage, renderer, placement, S.origin, {}, level))
                            : LV_TRY(strokeCanvasPastBox(stroke, strokeMaskImage, renderer, placement, level));
                    return turnedPiecesPastBox(stroke, pastIt, shown, level, placement, compositor, region, masks);
                }
            }
        }
    }
    const gpu::GpuImage outside =
        LV_TRY(compositor.placeFolderMask(mask, T, placement, GpuCompositor::Levels::lasting, region, layer.isGroup));
    // Only a level resized before it is sampled and lying outside the
    // frame's region places as nothing, and that is drawn above; the guard
    // stays for a painted level the editor never makes (off the level's
    // grid, or of another size).
    if (outside.op() != gpu::GpuImage::Op::raster)
        return unexpected(processorDraws("a folder's mask stroke where its mask is resized first"));
    const gpu::GpuPlacedRaster& sampledAs = outside.node()->placed;
    // The processor's pieces repeat the stored mask's far edges up to the
    // level's grid, as the stored mask's level does (nothing is painted past
    // them here), and are cut where the mask ends.
    std::optional<GpuCanvasRenderer::MaskBeyond> beyond;
    if (level > 0 && U.maxX() <= S.maxX() && U.maxY() <= S.maxY())
        beyond = GpuCanvasRenderer::MaskBeyond{0, gfx::IntRect{std::llround(S.minX()), std::llround(S.minY()),
                                                               std::llround(S.width()), std::llround(S.height())}};
    const gpu::GpuImage painted = LV_TRY(strokeTextureImage(
        stroke, strokeMask ? strokeMask->asset.image : nullptr, renderer, placement, S.origin, beyond, level));
    return maskPiecesLaidOut(stroke, painted, outside, level, alignedOutward(U, unit, S.origin), placement, region,
                             masks, compositor, &sampledAs, U);
}

// A painted colour raster placed by `T`, as the processor draws it whether
// or not a stroke paints over it: from its texture at the level the zoom
// calls for and, resampled with a base that does not fill the raster (it
// grew when painted past its pixels), the base placed apart (its own
// antialiased edge, its own level) outside the pieces around the painted
// tiles.
Expected<gpu::GpuImage, gpu::GpuError> paintedRasterPicture(const std::shared_ptr<const RasterSnapshot>& snapshot,
                                                            const LayerTransform& T, GpuCanvasRenderer& renderer,
                                                            GpuCompositor& compositor, const GpuPlacement& placement,
                                                            const gfx::IntRect& region, PieceMasks& pieceMasks)
{
    const RasterSnapshot& raster = *snapshot;
    const int64_t W = raster.width(), H = raster.height();
    const RasterPlacementRule rule = rasterPlacementRule(T, W, placement.scale);
    // No deeper than the first level at which the raster is one pixel, nor
    // than the processor's deepest level.
    int deepest = 0;
    while ((int64_t(1) << deepest) < std::max(W, H)) ++deepest;
    const int level = std::min({rule.level, deepest, gfx::DownsampleCache::maxLevel});
    auto texture = LV_TRY(renderer.snapshotTexture(snapshot, level, true, true));
    const LevelGridShift shift = levelGridShift(raster, level);
    gpu::GpuImage picture;
    if (shift.isZero()) {
        picture = gpu::GpuImage::raster(placedRaster(std::move(texture), T, W, H, placement, level));
    } else {
        // The level's pixels cover a box starting `shift` before the corner.
        const double f = std::ldexp(1.0, level);
        const double bw = double(texture->width()) * f, bh = double(texture->height()) * f;
        const LayerTransform box = partOf(T, double(W), double(H), gfx::Rect(-double(shift.x), -double(shift.y), bw, bh));
        picture = gpu::GpuImage::raster(
            placedRaster(std::move(texture), box, int64_t(bw), int64_t(bh), placement, level));
    }
    const gfx::Rect whole(0, 0, double(W), double(H));
    if ((rule.linear || rule.highQuality) && raster.base() && raster.baseRect() != whole) {
        std::vector<gfx::Rect> rects;
        rects.reserve(raster.patches().size());
        for (const BrushPatch& p : raster.patches()) rects.push_back(p.rect);
        const double unit = std::ldexp(1.0, level);
        const PieceInteriors interiors =
            pieceInteriors(rects, T, double(W), double(H), placement, level,
                           PieceLayout{TiledPieceCache::cellSize, raster.alignment(),
                                       alignedOutward(whole, unit, raster.alignment()), whole});
        const gpu::GpuImage stored =
            LV_TRY(compositor.placeRaster(raster.base(), partOf(T, double(W), double(H), raster.baseRect()), placement,
                                          false, GpuCompositor::Levels::lasting));
        picture = LV_TRY(laidOut(picture, stored, interiors, region, pieceMasks, compositor));
    }
    return picture;
}

// Whether a layer's pixels are a painted raster whose base does not fill it.
bool grownPastItsBase(const ImportedImage& asset)
{
    if (!asset.raster || !asset.image || asset.raster->isMask() || !asset.raster->base()) return false;
    const RasterSnapshot& raster = *asset.raster;
    return raster.width() == asset.image->width() && raster.height() == asset.image->height() &&
           raster.baseRect() != gfx::Rect(0, 0, double(raster.width()), double(raster.height()));
}

// The image of a layer under a live stroke, as the processor's canvas draws
// it: its opacity and (as painted so far) its mask applied.
class StrokeLayerImages {
public:
    StrokeLayerImages(const CanvasLiveSources& live, CanvasDrawingState* kept, const LayerMap& layers,
                      GpuCanvasRenderer& renderer, GpuCompositor& compositor, const GpuPlacement& placement,
                      std::vector<WholeTile>& wholeTiles, PieceMasks& pieceMasks,
                      std::unordered_map<Uuid, PieceMasks>& layerPieceMasks, const gfx::IntRect& region)
        : live_(live), kept_(kept), layers_(layers), renderer_(renderer), compositor_(compositor),
          placement_(placement), wholeTiles_(wholeTiles), pieceMasks_(pieceMasks), layerPieceMasks_(layerPieceMasks),
          region_(region)
    {
    }

    // What the frame draws of the layer apart, right under its stroke's
    // image: its cached effects while its live effects are not drawn.
    std::optional<gpu::GpuImage> beneath(const Uuid& layerID) const
    {
        const auto found = apart_.find(layerID);
        if (found == apart_.end()) return std::nullopt;
        return found->second;
    }

    Expected<gpu::GpuImage, gpu::GpuError> operator()(const LiveStroke& given, const ImageLayer& layer,
                                                      const FolderMasks& folders)
    {
        apart_.erase(layer.id);
        if (hasEnabledEffects(layer)) {
            auto drawn = LV_TRY(withLiveEffects(given, layer, folders));
            if (drawn) return std::move(*drawn);
        }
        std::optional<LiveStroke> onWhole;
        if (!onWholeStrokePixels(given.patches)) onWhole = LV_TRY(withWholeTiles(given));
        const LiveStroke& stroke = onWhole ? *onWhole : given;
        const double opacity = LayerHierarchy::effectiveOpacity(layer, layers_);
        const std::optional<LayerMask>& strokeMask = stroke.layer.mask;
        if (stroke.isMask && strokeMask && strokeMask->asset.image && strokeMask->placement)
            return placedMaskImage(stroke, layer, opacity, folders);
        const auto& asset = stroke.layer.asset;
        // Pixels kept as snapshot tiles (every painted layer's) come with the
        // whole image the tiles make: the texture starts from that. The
        // editor makes no tiles without their image (a stroke's result and a
        // mask grown with its layer are made with both), and outside a stroke
        // the processor draws nothing for such a layer: only a value made by
        // hand could bring one here, and its frame is the processor's.
        if (asset && asset->raster && !asset->image) return unexpected(processorDraws("snapshot tiles without an image"));
        if (stroke.width <= 0 || stroke.height <= 0) return gpu::GpuImage();
        const gfx::Rect& S = stroke.sourceRect;
        const bool resampled = drawnResampled(stroke, placement_);
        const int level = resampled ? strokeLevel(stroke, placement_) : 0;
        const double unit = std::ldexp(1.0, level);
        if (stroke.isMask) {
            // The layer's pixels cut by the mask as painted so far.
            if (!asset || !asset->image) return gpu::GpuImage();
            const gfx::ImageRef stored = strokeMask ? strokeMask->asset.image : nullptr;
            // The processor's pieces hold the stored mask's rectangle only,
            // its edge pixels repeated past it.
            gpu::GpuImage mask = LV_TRY(strokeTextureImage(
                stroke, stored, renderer_, placement_, S.origin,
                GpuCanvasRenderer::MaskBeyond{1, gfx::IntRect{std::llround(S.minX()), std::llround(S.minY()),
                                                              std::llround(S.width()), std::llround(S.height())}}));
            if (resampled) mask = LV_TRY(maskLaidOut(stroke, mask, stored, level));
            // Painted pixels from their raster's texture, as between strokes.
            const gpu::GpuImage pixels =
                grownPastItsBase(*asset)
                    ? LV_TRY(paintedRasterPicture(asset->raster, gridPart(stroke, S), renderer_, compositor_, placement_,
                                                  region_, layerPieceMasks_[layer.id]))
                    : LV_TRY(compositor_.placeRaster(asset->image, gridPart(stroke, S), placement_, false,
                                                     GpuCompositor::Levels::lasting));
            // Masked, then faded: the processor's order inside the painted
            // pieces (outside them it scales once, at most 1 level apart).
            return cutAndFaded(pixels.maskedByRed(mask), std::nullopt, folders, opacity);
        }
        gfx::Point origin = S.origin;
        if (asset && asset->raster) origin = origin + asset->raster->alignment();
        // Reduced, the stroke's texture shows inside its pieces only (per
        // 256-pixel cell, the box of the painted tiles grown by the piece
        // margin there; let out only past the raster's edge), read by the
        // reduction's and the placement's taps a few level pixels beyond:
        // only there must it hold its source.
        const bool piecesOnly = resampled && level > 0 && !drawsItsGradient(stroke);
        std::vector<gfx::Rect> pieceReach;
        if (piecesOnly) {
            std::vector<gfx::Rect> rects;
            rects.reserve(stroke.patches.size());
            for (const BrushPatch& p : stroke.patches) rects.push_back(p.rect);
            for (const gfx::Rect& cell : cellRects(rects, std::nullopt, pieceMargin(level), 256, unit, origin))
                pieceReach.push_back(cell.insetBy(-8 * unit, -8 * unit));
        }
        gpu::GpuImage image =
            LV_TRY(strokeTextureImage(stroke, asset ? asset->image : nullptr, renderer_, placement_, origin,
                                      std::nullopt, std::nullopt, piecesOnly ? &pieceReach : nullptr));
        std::optional<PieceInteriors> interiors;
        gfx::Rect reach;
        if (resampled && !drawsItsGradient(stroke)) {
            gfx::Rect U(0, 0, double(stroke.width), double(stroke.height));
            for (const BrushPatch& p : stroke.patches) U = U.unionWith(p.rect);
            reach = alignedOutward(U, unit, origin);
            interiors = pieceInteriors(stroke, placement_, level, origin, reach);
            // Outside the pieces, the stored pixels as between strokes.
            gpu::GpuImage stored;
            if (asset && grownPastItsBase(*asset))
                stored = LV_TRY(paintedRasterPicture(asset->raster, gridPart(stroke, S), renderer_, compositor_,
                                                     placement_, region_, layerPieceMasks_[layer.id]));
            else if (asset && asset->image)
                stored = LV_TRY(compositor_.placeRaster(asset->image, gridPart(stroke, S), placement_, false));
            image = LV_TRY(laidOut(image, stored, *interiors, region_, pieceMasks_, compositor_));
        }
        if (layer.mask && layer.mask->asset.image) {
            // The layer's mask covers the stored pixels' rectangle only: paint
            // put beyond it shows unmasked.
            const gfx::ImageRef mask = LV_TRY(layerMask(stroke, layer));
            if (mask) {
                // Sampled as the stroke's pixels over that rectangle are.
                // A painted mask from its raster's texture, as between strokes.
                const gpu::GpuImage placed = LV_TRY(
                    compositor_.placeLayerMask(mask, gridPart(stroke, stroke.sourceRect), placement_,
                                               std::llround(stroke.sourceRect.width()), GpuCompositor::Levels::lasting));
                // The opacity rides on the mask: one scale, as the processor
                // clips and fades in one step.
                if (!interiors)
                    return cutAndFaded(image, placed.blendedOver(gpu::GpuImage::constant(1, 1, 1, 1), gfx::BlendMode::normal),
                                       folders, opacity);
                // Resampled, the processor lets through what lies between the
                // rectangle and the stroke's reach inside its pieces only (an
                // edge pixel of the rectangle passes the mask on its covered
                // part, fully on the part in the reach beyond it); outside
                // them the rectangle's edge cuts as the layer's mask does when
                // no stroke paints it. The processor's clip takes the
                // rectangle's and the reach's edges by area and the pieces by
                // pixel centres; so does this on a turned layer too (the boxes'
                // turned edges by area, the pieces from the processor's own
                // clip), which is how the processor draws the pieces
                // themselves: each output pixel is open exactly where a piece
                // shows.
                const gpu::GpuImage black = gpu::GpuImage::constant(0, 0, 0, 1);
                const gpu::GpuImage inRect = LV_TRY(boxOver(stroke, stroke.sourceRect)).blendedOver(black, gfx::BlendMode::normal);
                const gpu::GpuImage inReach = LV_TRY(boxOver(stroke, reach)).blendedOver(black, gfx::BlendMode::normal);
                const gpu::GpuImage open = inRect.blendedOver(inReach, gfx::BlendMode::difference)
                                               .blendedOver(placed.blendedOver(black, gfx::BlendMode::normal),
                                                            gfx::BlendMode::linearDodge);
                return cutAndFaded(image, LV_TRY(laidOut(open, placed, *interiors, region_, pieceMasks_, compositor_)),
                                   folders, opacity);
            }
        }
        return cutAndFaded(image, std::nullopt, folders, opacity);
    }

private:
    // A layer with effects under a stroke: the live effects surface the
    // processor's frame draws (the same one, kept by the canvas and fed the
    // stroke's tiles on whichever path draws; a frame without the kept state
    // makes its own, as the processor's frame would), placed by the stroke's
    // transform grown by the surface's margin. Nothing when the layer is
    // drawn as without effects. Without a surface (none to be had, or none
    // made) a pixel stroke is drawn over the layer's cached effects, each
    // blended on its own as the processor draws them: the effects are kept
    // for the composition to lay under the stroke's image (`beneath`).
    Expected<std::optional<gpu::GpuImage>, gpu::GpuError> withLiveEffects(const LiveStroke& stroke, const ImageLayer& layer,
                                                                          const FolderMasks& folders)
    {
        CanvasDrawingState& state = kept_ ? *kept_ : own_;
        const bool placedMask = stroke.isMask && stroke.layer.mask && stroke.layer.mask->asset.image &&
                                stroke.layer.mask->placement;
        const LayerTransform T = placedMask ? live_.display.transformOf(layer) : stroke.paintTransform;
        LiveEffectsSurface* surface = nullptr;
        if (placedMask) {
            if (const gfx::ImageRef painted = stroke.liveMaskImage ? stroke.liveMaskImage() : nullptr)
                surface = placedMaskEffectsSurface(state, live_.makeEffectsSurface, layer, stroke, painted);
        } else {
            gfx::ImageRef mask;
            if (!stroke.isMask && layer.mask && layer.mask->asset.image) mask = LV_TRY(layerMask(stroke, layer));
            surface = strokeEffectsSurface(state, live_.makeEffectsSurface, layer, stroke, mask);
        }
        if (surface && surface->image) {
            surface->placement =
                expandedForMargin(T, surface->image->width(), surface->image->height(), surface->margin);
            const gpu::GpuImage placed = LV_TRY(compositor_.placeRaster(surface->image, surface->placement, placement_, false));
            const double opacity = LayerHierarchy::effectiveOpacity(layer, layers_);
            // Inside masked folders the folders' masks and the opacity scale it in one step, as for any layer.
            if (folders) return std::optional<gpu::GpuImage>(cutAndFaded(placed, std::nullopt, folders, opacity));
            return std::optional<gpu::GpuImage>(placed.withOpacity(opacity));
        }
        if (!placedMask && !stroke.isMask && live_.cachedEffects)
            if (const auto cached = live_.cachedEffects(layer.id); cached && cached->image)
                // Placed over the layer's stored frame, as the processor places them.
                // Of a render that shows other pixels, only what lies behind them
                // when that is all it has (effects over the pixels need the whole picture).
                apart_[layer.id] = LV_TRY(placedEffects(cached->under && !cached->over
                                                            ? EffectsPreview{cached->under, cached->inset, cached->placement}
                                                            : *cached,
                                                        layer.transform,
                                                        LayerHierarchy::effectiveOpacity(layer, layers_), folders,
                                                        compositor_, placement_));
        return std::optional<gpu::GpuImage>();
    }

    // A mask stroke drawn resampled, laid out as the processor draws it
    // (maskPiecesLaidOut) over the source rectangle: outside the pieces the
    // stored mask placed as the layer's mask is (none: everything passes).
    Expected<gpu::GpuImage, gpu::GpuError> maskLaidOut(const LiveStroke& stroke, const gpu::GpuImage& painted,
                                                       const gfx::ImageRef& stored, int level)
    {
        const gfx::Rect& S = stroke.sourceRect;
        gpu::GpuImage outside = gpu::GpuImage::constant(1, 1, 1, 1);
        if (stored)
            outside = LV_TRY(compositor_.placeLayerMask(stored, gridPart(stroke, S), placement_, std::llround(S.width())));
        return maskPiecesLaidOut(stroke, painted, outside, level, alignedOutward(S, std::ldexp(1.0, level), S.origin),
                                 placement_, region_, pieceMasks_, compositor_);
    }

    // Full coverage over the rectangle `r` of the stroke's grid, with an
    // antialiased edge (on a "Nearest" layer each output pixel whose centre
    // it holds, as that layer's edge), nothing beyond it.
    Expected<gpu::GpuImage, gpu::GpuError> boxOver(const LiveStroke& stroke, const gfx::Rect& r)
    {
        static const gfx::ImageRef white = [] {
            auto one = gfx::Bitmap::make(1, 1, gfx::PixelFormat::gray8);
            if (!one) return gfx::ImageRef();
            one->row(0)[0] = 255;
            return std::move(*one).intoImage();
        }();
        if (!white) return unexpected(gpu::gpuError(gpu::GpuError::Kind::overLimit, "no room for a box"));
        gpu::GpuPlacedRaster box;
        box.texture = LV_TRY(compositor_.texture(white));
        box.rasterToOutput =
            gfx::AffineTransform::scale(r.width(), r.height())
                .concatenating(gfx::AffineTransform::translation(r.minX(), r.minY()))
                .concatenating(stroke.paintTransform.affineTransform(double(stroke.width), double(stroke.height)))
                .concatenating(placement_.mapping);
        box.rasterWidth = box.rasterHeight = 1;
        box.antialiased = stroke.paintTransform.sampling != LayerSampling::nearest;
        box.grayMask = true;
        return gpu::GpuImage::raster(std::move(box));
    }

    // The stroke with each tile on part pixels (lifted pixels moved by part
    // of a pixel) replaced by the whole pixels under it as the processor's
    // pieces hold them: the stored pixels with the tiles up to it laid over
    // them, a tile on part pixels resampled at its edges as the processor
    // lays it. Tiles on part pixels come only from a pixel move shown over
    // the layer's pixels with the lifted ones taken out (an image, never
    // tiles), on a layer without a mask or effects; a move on a mask is drawn
    // through its raster, whose tiles lie on whole pixels. So neither a mask
    // stroke nor tiles without their image reach here from the editor; were
    // one to, its frame is the processor's.
    Expected<LiveStroke, gpu::GpuError> withWholeTiles(const LiveStroke& stroke)
    {
        const auto& asset = stroke.layer.asset;
        if (stroke.isMask || (asset && asset->raster && !asset->image))
            return unexpected(processorDraws("tiles on part pixels over stored tiles"));
        const gfx::ImageRef stored = asset ? asset->image : nullptr;
        const StrokeCanvas canvas{stroke.width, stroke.height, stroke.sourceRect, stroke.patches};
        const gfx::Rect grid(0, 0, double(stroke.width), double(stroke.height));
        LiveStroke whole = stroke;
        for (size_t i = 0; i < whole.patches.size(); ++i) {
            const BrushPatch& part = stroke.patches[i];
            const gfx::Rect& r = part.rect;
            if (r.minX() == std::round(r.minX()) && r.minY() == std::round(r.minY()) &&
                r.width() == std::round(r.width()) && r.height() == std::round(r.height()))
                continue;
            const auto kept = std::find_if(wholeTiles_.begin(), wholeTiles_.end(), [&](const WholeTile& t) {
                return t.part.image == part.image && t.part.rect == r && t.stored == stored;
            });
            if (kept != wholeTiles_.end()) {
                whole.patches[i] = kept->whole;
                continue;
            }
            const gfx::Rect area = r.integral().intersection(grid);
            if (area.isEmpty()) continue;
            const gfx::IntRect pixels{int64_t(area.minX()), int64_t(area.minY()), int64_t(area.width()),
                                      int64_t(area.height())};
            const gfx::ImageRef tile = strokeCanvasPart(canvas, {stored, nullptr}, pixels, i + 1);
            if (!tile) return unexpected(gpu::gpuError(gpu::GpuError::Kind::overLimit, "no room for a moved tile"));
            whole.patches[i] = BrushPatch{area, tile};
            wholeTiles_.push_back({part, stored, whole.patches[i]});
        }
        return whole;
    }

    // The mask the processor clips a painted layer with: in the stored
    // pixels' frame, reduced as the frame's scale allows.
    Expected<gfx::ImageRef, gpu::GpuError> layerMask(const LiveStroke& stroke, const ImageLayer& layer) const
    {
        const LayerTransform& frame = stroke.layer.transform;
        int64_t fw = std::llround(frame.size.width), fh = std::llround(frame.size.height);
        if (stroke.layer.asset && stroke.layer.asset->image)
            fw = stroke.layer.asset->image->width(), fh = stroke.layer.asset->image->height();
        const int side = reducedMaskSide(frame, placement_.scale, live_.transformEditOpen);
        auto mask = layerMaskImage(layer.mask, live_.display.maskPlacementOf(layer), frame, fw, fh, side);
        if (!mask) return unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "the layer's mask cannot be placed"));
        return *mask;
    }

    // A mask with a placement of its own being painted: the layer's pixels
    // stay where they are, cut by the mask as painted so far (rendered by the
    // stroke in the layer's frame, at most 2048 pixels on its longer side).
    Expected<gpu::GpuImage, gpu::GpuError> placedMaskImage(const LiveStroke& stroke, const ImageLayer& layer, double opacity,
                                                           const FolderMasks& folders)
    {
        const auto& asset = stroke.layer.asset;
        if (!asset || !asset->image) return gpu::GpuImage();
        const LayerTransform T = live_.display.transformOf(layer);
        // The pixels as between strokes.
        gpu::GpuImage image = grownPastItsBase(*asset)
                                  ? LV_TRY(paintedRasterPicture(asset->raster, T, renderer_, compositor_, placement_,
                                                                region_, layerPieceMasks_[layer.id]))
                                  : LV_TRY(compositor_.placeRaster(asset->image, T, placement_, false));
        if (const gfx::ImageRef painted = stroke.liveMaskImage ? stroke.liveMaskImage() : nullptr)
            return cutAndFaded(image, LV_TRY(compositor_.placeRaster(painted, T, placement_, true)), folders, opacity);
        return cutAndFaded(image, std::nullopt, folders, opacity);
    }

    const CanvasLiveSources& live_;
    CanvasDrawingState* kept_;
    const LayerMap& layers_;
    GpuCanvasRenderer& renderer_;
    GpuCompositor& compositor_;
    const GpuPlacement& placement_;
    std::vector<WholeTile>& wholeTiles_;
    PieceMasks& pieceMasks_;
    std::unordered_map<Uuid, PieceMasks>& layerPieceMasks_;
    const gfx::IntRect region_;
    CanvasDrawingState own_;
    std::unordered_map<Uuid, gpu::GpuImage> apart_;
};

// The prepared result (a filter, Levels or Hue/Saturation preview) shown in
// place of a layer's pixels, the first that is on.
const PreparedPreview* preparedPreviewOf(const CanvasLiveSources& live, const Uuid& layerID)
{
    for (const std::optional<PreparedPreview>* p : {&live.filterPreview, &live.levelsPreview, &live.hueSaturationPreview})
        if (*p && (*p)->layerID == layerID && (*p)->previewOn && (*p)->image) return &**p;
    return nullptr;
}

// A layer showing a prepared preview: the result placed as the layer's
// pixels, through the layer's mask at its opacity. Nothing (the stored
// layer) when the layer has no pixels and the preview is not a filter's,
// which alone may fill an empty layer. A layer with effects shows the
// effects of the previewed pixels once the cache holds them (they carry
// the pixels), as the processor's frame does, and the preview alone while
// they render.
std::optional<Expected<gpu::GpuImage, gpu::GpuError>> previewImage(const PreparedPreview& prepared,
                                                                   const ImageLayer& layer,
                                                                   const CanvasLiveSources& live,
                                                                   const LayerMap& layers, GpuCompositor& compositor,
                                                                   const GpuPlacement& placement,
                                                                   const FolderMasks& folders)
{
    using Result = Expected<gpu::GpuImage, gpu::GpuError>;
    const gfx::ImageRef& pixels = layer.asset ? layer.asset->image : nullptr;
    if (!pixels && !(live.filterPreview && &prepared == &*live.filterPreview)) return std::nullopt;
    const LayerTransform T = live.display.transformOf(layer);
    const double opacity = LayerHierarchy::effectiveOpacity(layer, layers);
    const int64_t fw = pixels ? pixels->width() : std::llround(T.size.width);
    const int64_t fh = pixels ? pixels->height() : std::llround(T.size.height);
    const auto mask = layerMaskImage(layer.mask, live.display.maskPlacementOf(layer), T, fw, fh,
                                     reducedMaskSide(T, placement.scale, live.transformEditOpen));
    if (!mask) return Result(unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "the layer's mask cannot be placed")));
    if (auto effects = cachedEffectsImage(layer, prepared.image, *mask, T, live, layers, compositor, placement, folders))
        return effects;
    auto image = compositor.placeRaster(prepared.image, T, placement, false);
    if (!image) return Result(unexpected(image.error()));
    if (!*mask) return Result(cutAndFaded(*image, std::nullopt, folders, opacity));
    auto placedMask = compositor.placeLayerMask(*mask, T, placement, prepared.image->width());
    if (!placedMask) return Result(unexpected(placedMask.error()));
    // The opacity rides on the mask: one scale, as the processor draws it.
    return Result(cutAndFaded(*image, *placedMask, folders, opacity));
}

// The warp's working copy, document-sized, placed over the document: read
// back into an image, or, where the warp's texture is shared with the
// canvas's context, that texture itself (reduced here for zooms below 1,
// as the processor reduces the read-back image).
Expected<gpu::GpuImage, gpu::GpuError> placedWarp(const WarpSource& warp, const CanvasDocument& document,
                                                  GpuCanvasRenderer& renderer, GpuCompositor& compositor,
                                                  const GpuPlacement& placement)
{
    const LayerTransform whole{{0, 0}, {double(document.width), double(document.height)}, 0, false, false,
                               LayerSampling::high};
    if (warp.sharedTexture)
        if (const auto shared = warp.sharedTexture(*renderer.context());
            shared && shared->width == warp.width && shared->height == warp.height && shared->name) {
            const int64_t W = shared->width, H = shared->height;
            const RasterPlacementRule rule = rasterPlacementRule(whole, W, placement.scale);
            int deepest = 0;
            while ((int64_t(1) << deepest) < std::max(W, H)) ++deepest;
            const int level = std::min({rule.level, deepest, gfx::DownsampleCache::maxLevel});
            auto texture = std::make_shared<const gpu::GpuTexture>(gpu::GpuTexture::borrowed(
                renderer.context(), shared->name, W, H, gpu::TextureFormat::rgba8Premultiplied));
            if (level > 0) texture = LV_TRY(renderer.reducedTexture(*texture, level));
            return gpu::GpuImage::raster(placedRaster(std::move(texture), whole, W, H, placement, level));
        }
    // No pixels come back only when the warp's device fails its read-back
    // (its context gone, its memory short) or the copy cannot be allocated.
    // The processor's frame then draws the layer without the warp, as it
    // finds no picture either: the frame is given to it, so that both paths
    // show that same picture.
    const gfx::ImageRef warped = warp.currentImage ? warp.currentImage() : nullptr;
    if (!warped) return unexpected(processorDraws("a warp whose pixels cannot be read"));
    return compositor.placeRaster(warped, whole, placement, false);
}

// A layer being warped: the warp's current picture over the document
// through the layer's mask (placed into the document as the processor
// places it, at most 2048 pixels on its longer side).
Expected<gpu::GpuImage, gpu::GpuError> warpImage(const WarpSource& warp, const ImageLayer& layer,
                                                 const CanvasDocument& document, const LayerMap& layers,
                                                 GpuCanvasRenderer& renderer, GpuCompositor& compositor,
                                                 const GpuPlacement& placement, const FolderMasks& folders)
{
    const LayerTransform whole{{0, 0}, {double(document.width), double(document.height)}, 0, false, false,
                               LayerSampling::high};
    const double opacity = LayerHierarchy::effectiveOpacity(layer, layers);
    gpu::GpuImage image = LV_TRY(placedWarp(warp, document, renderer, compositor, placement));
    if (!layer.mask) return cutAndFaded(image, std::nullopt, folders, opacity);
    const auto mask = layerMaskImage(layer.mask, layer.mask->placement ? layer.mask->placement : layer.transform, whole,
                                     warp.width, warp.height, 2048);
    if (!mask || !*mask) return cutAndFaded(image, std::nullopt, folders, opacity);
    // Sampled as the warp's pixels are (the mask itself may be smaller).
    const gpu::GpuImage placedMask = LV_TRY(compositor.placeLayerMask(*mask, whole, placement, warp.width));
    return cutAndFaded(image, placedMask, folders, opacity);
}

// A layer while a free transform is open, when a preview of the transform
// stands for it: the distorted pixels (with their distorted mask), the
// shape drawn again at its new size, or the pixels through the distorted
// mask. Nothing lets the composition draw the layer at its running
// transform, as the processor then does.
// The box (output pixels) a quad's warp fills, on its longer side.
double quadSpan(const DistortCorners& corners, const GpuPlacement& placement)
{
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const gfx::Point& corner : corners) {
        const gfx::Point c = placement.mapping.apply(corner);
        minX = std::min(minX, c.x), minY = std::min(minY, c.y), maxX = std::max(maxX, c.x), maxY = std::max(maxY, c.y);
    }
    return std::max(std::ceil(maxX) - std::floor(minX), std::ceil(maxY) - std::floor(minY));
}

// A layer under a distort, warped here from its stored pixels (and its mask
// when that covers the pixels one to one) rather than from the processor's
// warp. Only where the two agree: one output pixel per document pixel (the
// processor's preview is then drawn one to one), a convex quad, and a box
// the processor's preview keeps at full size; otherwise nothing (the
// processor's preview is drawn).
std::optional<Expected<gpu::GpuImage, gpu::GpuError>> warpedHere(const ImageLayer& layer, const DistortQuad& quad,
                                                                 double opacity, GpuCanvasRenderer& renderer,
                                                                 const GpuPlacement& placement,
                                                                 const FolderMasks& folders)
{
    using Result = Expected<gpu::GpuImage, gpu::GpuError>;
    constexpr double previewSide = 2048; // the processor's preview is reduced past this
    const gfx::AffineTransform& m = placement.mapping;
    const bool oneToOne = std::abs(m.a - 1) < 1e-9 && std::abs(m.d - 1) < 1e-9 && std::abs(m.b) < 1e-9 &&
                          std::abs(m.c) < 1e-9 && std::abs(m.tx - std::round(m.tx)) < 1e-9 &&
                          std::abs(m.ty - std::round(m.ty)) < 1e-9;
    if (!oneToOne || !isValidDistortQuad(quad.corners) || quadSpan(quad.corners, placement) > previewSide)
        return std::nullopt;
    const std::optional<LayerMask>& mask = layer.mask;
    const bool masked = mask && mask->isEnabled && mask->asset.image;
    if (masked && (!mask->isLinked || mask->placement)) return std::nullopt; // placed apart: the processor's preview
    auto image = renderer.distortedImage(layer.asset->image, quad.transform, quad.corners, false, placement);
    if (!image) return Result(unexpected(image.error()));
    if (!masked) return Result(cutAndFaded(*image, std::nullopt, folders, opacity));
    auto warpedMask = renderer.distortedImage(mask->asset.image, quad.transform, quad.corners, true, placement);
    if (!warpedMask) return Result(unexpected(warpedMask.error()));
    // The opacity rides on the mask, as the processor fades in one step.
    return Result(cutAndFaded(*image, *warpedMask, folders, opacity));
}

// A layer with effects under a distort of its pixels: the effects the
// cache holds (they carry the layer's pixels and mask), warped as the
// distort's preview warps them, at the layer's opacity, as the processor
// draws them. Nothing while the cache has no render for them or the warp
// gives none: then both paths draw the layer as its distort preview shows
// it, without effects, until the render arrives.
std::optional<Expected<gpu::GpuImage, gpu::GpuError>> distortedEffectsImage(const ImageLayer& layer,
                                                                            const CanvasLiveSources& live,
                                                                            GpuCompositor& compositor,
                                                                            const GpuPlacement& placement,
                                                                            double opacity, const FolderMasks& folders)
{
    using Result = Expected<gpu::GpuImage, gpu::GpuError>;
    if (!live.requestEffects || !live.distortedEffects) return std::nullopt;
    const std::optional<LayerTransform> maskPlacement = live.display.maskPlacementOf(layer);
    gfx::ImageRef mask;
    if (layer.mask) {
        // In the layer's stored frame, at most 2048 pixels on its longer
        // side while the transform is open, as the processor asks for it.
        const gfx::ImageRef& pixels = layer.asset->image;
        if (const auto placed =
                layerMaskImage(layer.mask, maskPlacement, layer.transform, pixels->width(), pixels->height(), 2048))
            mask = *placed;
    }
    const auto rendered = live.requestEffects(layer, mask, layer.transform, maskPlacement);
    if (!rendered || !rendered->image) return std::nullopt;
    const auto distorted = live.distortedEffects(layer, rendered->image, rendered->inset);
    if (!distorted || !distorted->image) return std::nullopt;
    auto placed = compositor.placeRaster(distorted->image, distorted->transform, placement, false);
    if (!placed) return Result(unexpected(placed.error()));
    return Result(cutAndFaded(*placed, std::nullopt, folders, opacity));
}

std::optional<Expected<gpu::GpuImage, gpu::GpuError>> transformPreviewImage(const ImageLayer& layer,
                                                                            const CanvasLiveSources& live,
                                                                            const LayerMap& layers,
                                                                            GpuCompositor& compositor,
                                                                            GpuCanvasRenderer& renderer,
                                                                            const GpuPlacement& placement,
                                                                            const FolderMasks& folders)
{
    using Result = Expected<gpu::GpuImage, gpu::GpuError>;
    if (!layer.asset || !layer.asset->image) return std::nullopt; // nothing the processor would draw
    const bool effects = hasEnabledEffects(layer);
    const double opacity = LayerHierarchy::effectiveOpacity(layer, layers);
    if (effects && live.transformEditDistortsPixels)
        if (auto distorted = distortedEffectsImage(layer, live, compositor, placement, opacity, folders)) return distorted;
    // A raster placed by `t`, through `mask` (in the raster's frame) at the opacity.
    const auto drawn = [&](const gfx::ImageRef& image, const LayerTransform& t, const gfx::ImageRef& mask) -> Result {
        gpu::GpuImage placed = LV_TRY(compositor.placeRaster(image, t, placement, false));
        if (!mask) return cutAndFaded(placed, std::nullopt, folders, opacity);
        const gpu::GpuImage placedMask = LV_TRY(compositor.placeLayerMask(mask, t, placement, image ? image->width() : 0));
        return cutAndFaded(placed, placedMask, folders, opacity);
    };
    if (live.distortQuad && !effects)
        if (const auto quad = live.distortQuad(layer))
            if (auto here = warpedHere(layer, *quad, opacity, renderer, placement, folders)) return here;
    if (live.distortPreview)
        if (const auto distorted = live.distortPreview(layer)) return drawn(distorted->image, distorted->transform, distorted->mask);
    gfx::ImageRef distortedMask;
    if (layer.mask && layer.mask->asset.image && live.distortedMaskPreview) distortedMask = live.distortedMaskPreview(layer);
    gfx::ImageRef shape;
    if (live.shapeTransformPreview) shape = live.shapeTransformPreview(layer, live.display.transformOf(layer));
    if (!distortedMask && !shape) return std::nullopt;
    const LayerTransform T = live.display.transformOf(layer);
    gfx::ImageRef mask = distortedMask;
    if (!mask && layer.mask && layer.mask->asset.image) {
        const gfx::ImageRef& pixels = layer.asset->image;
        const auto placed = layerMaskImage(layer.mask, live.display.maskPlacementOf(layer), T, pixels->width(),
                                           pixels->height(),
                                           reducedMaskSide(T, placement.scale, true));
        if (!placed) return Result(unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "the layer's mask cannot be placed")));
        mask = *placed;
    }
    // The effects the cache holds (asked with that mask) stand for the layer.
    if (auto cached = cachedEffectsImage(layer, nullptr, mask, T, live, layers, compositor, placement, folders))
        return cached;
    if (shape) return drawn(shape, T, mask);
    return drawn(layer.asset->image, T, mask);
}

// The stroke the mask-alone view shows when it paints that mask: the brush's,
// else the gradient's (as the processor picks it).
const LiveStroke* strokeShownAlone(const CanvasLiveSources& live, const Uuid& layerID)
{
    const LiveStroke* stroke = nullptr;
    for (const LiveStroke::Kind kind : {LiveStroke::Kind::brush, LiveStroke::Kind::gradient})
        for (const LiveStroke& s : live.strokes)
            if (!stroke && s.kind == kind) stroke = &s;
    return stroke && stroke->isMask && stroke->layer.id == layerID ? stroke : nullptr;
}

// The mask being painted shown alone: the stroke's gray texture over the
// mask's border gray, which fills the document (the texture's background is
// that gray too).
Expected<gpu::GpuImage, gpu::GpuError> maskAloneStrokeImage(const LiveStroke& stroke, const LayerMask& mask,
                                                            const CanvasDocument& document,
                                                            GpuCanvasRenderer& renderer, const GpuPlacement& placement,
                                                            GpuCompositor& compositor, const gfx::IntRect& region,
                                                            PieceMasks& masks)
{
    const float g = float(maskBorderFillValue(mask.asset.thumbnail ? *mask.asset.thumbnail : *mask.asset.image));
    const gfx::Rect documentRect =
        placement.mapping.apply(gfx::Rect(0, 0, double(document.width), double(document.height)));
    const gpu::GpuImage ground = gpu::GpuImage::constant(g, g, g, 1).croppedTo(documentRect);
    if (stroke.width <= 0 || stroke.height <= 0) return ground;
    const gfx::Rect& S = stroke.sourceRect;
    if (!drawnResampled(stroke, placement)) {
        const gpu::GpuImage painted = LV_TRY(strokeTextureImage(stroke, mask.asset.image, renderer, placement));
        return painted.redAsGray().blendedOver(ground, gfx::BlendMode::normal);
    }
    // Resampled, as the processor draws it: the stroke's pieces (reaching
    // every tile, also beyond the stored mask), the stored mask placed as a
    // layer where no piece lies.
    const int level = strokeLevel(stroke, placement);
    const gpu::GpuImage painted = LV_TRY(
        strokeTextureImage(stroke, mask.asset.image, renderer, placement, S.origin,
                           GpuCanvasRenderer::MaskBeyond{float(stroke.maskBackground), std::nullopt}));
    gfx::Rect U(0, 0, double(stroke.width), double(stroke.height));
    for (const BrushPatch& p : stroke.patches) U = U.unionWith(p.rect);
    gpu::GpuImage stored;
    if (mask.asset.image) stored = LV_TRY(compositor.placeRaster(mask.asset.image, gridPart(stroke, S), placement, true));
    const gpu::GpuImage laid = LV_TRY(maskPiecesLaidOut(stroke, painted, stored, level,
                                                        alignedOutward(U, std::ldexp(1.0, level), S.origin), placement,
                                                        region, masks, compositor));
    return laid.redAsGray().blendedOver(ground, gfx::BlendMode::normal);
}

// A painted layer (a base image and tiles), with or without a mask, drawn
// from its raster's texture (written tile by tile) at the reduced level the
// zoom calls for, as the processor draws a painted layer: a level counted
// from the corner of the chain's first image (its base's), and, resampled,
// the raster only inside the pieces around its painted tiles, the base
// outside them placed as a layer of its own (its own antialiased edge and
// level). The two differ where the raster grew past its base: there the base's
// edge runs through the raster. A layer with effects, or a raster that is
// not its image's size, is drawn by the composition from its image.
std::optional<Expected<gpu::GpuImage, gpu::GpuError>> paintedLayerImage(const ImageLayer& layer, const LayerMap& layers,
                                                                        const GpuFrameOptions& options,
                                                                        GpuCanvasRenderer& renderer,
                                                                        GpuCompositor& compositor,
                                                                        const GpuPlacement& placement,
                                                                        const FolderMasks& folders,
                                                                        const gfx::IntRect& region,
                                                                        PieceMasks& pieceMasks)
{
    using Result = Expected<gpu::GpuImage, gpu::GpuError>;
    if (!layer.asset || !layer.asset->image || !layer.asset->raster) return std::nullopt;
    if (hasEnabledEffects(layer)) return std::nullopt;
    const gfx::ImageRef& image = layer.asset->image;
    const int64_t W = image->width(), H = image->height();
    const RasterSnapshot& raster = *layer.asset->raster;
    if (raster.width() != W || raster.height() != H || raster.isMask()) return std::nullopt;
    const LayerTransform T = options.display.transformOf(layer);
    auto painted = paintedRasterPicture(layer.asset->raster, T, renderer, compositor, placement, region, pieceMasks);
    if (!painted) return Result(unexpected(painted.error()));
    gpu::GpuImage picture = std::move(*painted);
    const double opacity = LayerHierarchy::effectiveOpacity(layer, layers);
    std::optional<gpu::GpuImage> coverage;
    if (layer.mask && layer.mask->asset.image) {
        // As the composition places a stored layer's mask.
        const int side = reducedMaskSide(T, placement.scale, options.transformEditOpen);
        const auto mask = layerMaskImage(layer.mask, options.display.maskPlacementOf(layer), T, W, H, side);
        if (!mask) return Result(unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "the layer's mask cannot be placed")));
        if (*mask) {
            auto placed = compositor.placeLayerMask(*mask, T, placement, W, GpuCompositor::Levels::lasting);
            if (!placed) return Result(unexpected(placed.error()));
            coverage = std::move(*placed);
        }
    }
    if (folders) coverage = coverage ? coverage->maskedByRed(*folders, gpu::GpuImage::constant(0, 0, 0, 1)) : *folders;
    if (!coverage) return Result(picture.withOpacity(opacity));
    return Result(picture.maskedByRed(*coverage, gpu::GpuImage(), opacity));
}

// The shape being drawn, over the frame's region (output pixels): drawn by
// the processor's own shape drawing into a transparent picture the size of
// the region, so its outline and antialiasing are the processor's; laid over
// the stack right above the active layer.
Expected<gpu::GpuImage, gpu::GpuError> shapeDraftImage(const ShapeDraftSource& draft, const CanvasFrameInput& input,
                                                        GpuCompositor& compositor, const GpuStackPlacement& placement,
                                                        const gfx::IntRect& region)
{
    auto context = gfx::Context::make(region.width, region.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!context) return unexpected(gpu::gpuError(gpu::GpuError::Kind::overLimit, "no room for the shape draft"));
    context->concat(placement.mapping.concatenating(
        gfx::AffineTransform::translation(-double(region.x), -double(region.y))));
    drawShapeDraft(*context, draft, input.view.pointsPerPixel());
    const gfx::ImageRef picture = std::move(*context).intoImage();
    gpu::GpuPlacedRaster placed;
    placed.texture = LV_TRY(compositor.texture(picture));
    placed.rasterToOutput = gfx::AffineTransform::translation(double(region.x), double(region.y));
    placed.rasterWidth = double(region.width);
    placed.rasterHeight = double(region.height);
    return gpu::GpuImage::raster(std::move(placed));
}

} // namespace

namespace {

// The layer whose mask the frame shows alone (instead of the layers), if any.
const ImageLayer* layerShownAlone(const CanvasFrameInput& input)
{
    if (!input.document || !input.maskAloneLayerID) return nullptr;
    const ImageLayer* layer = findLayer(input.document->layers, *input.maskAloneLayerID);
    return layer && layer->mask ? layer : nullptr;
}

} // namespace

GpuCanvasStack::GpuCanvasStack(std::shared_ptr<gpu::GpuContext> context) : compositor_(std::move(context)) {}

GpuStackComposer GpuCanvasStack::composer()
{
    return [this](const CanvasFrameInput& input, GpuCanvasRenderer& renderer, const GpuStackPlacement& placement,
                  const gfx::IntRect& region) { return compose(input, renderer, placement, region); };
}

Expected<GpuStackImage, gpu::GpuError> GpuCanvasStack::compose(const CanvasFrameInput& input, GpuCanvasRenderer& renderer,
                                                               const GpuStackPlacement& placement,
                                                               const gfx::IntRect& region)
{
    if (!input.document) return unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "no document"));
    const CanvasLiveSources& live = input.live;
    GpuFrameOptions options;
    options.display = live.display;
    options.maskAloneLayer = input.maskAloneLayerID;
    options.transformEditOpen = live.transformEditOpen;
    // Layers whose effects the cache has no render of yet this frame (asked
    // once already): drawn without them, as on the processor.
    std::unordered_set<Uuid> effectsPending;
    if (live.requestEffects) {
        // The effects the canvas's cache holds, as the processor frame draws
        // them; while a render is pending the layer shows without them there
        // too.
        options.display.effects = [&live, &effectsPending](const ImageLayer& layer, const gfx::ImageRef&,
                                                           const gfx::ImageRef& mask)
            -> Expected<std::optional<EffectsImage>, RenderError> {
            if (!hasEnabledEffects(layer) || effectsPending.contains(layer.id)) return std::optional<EffectsImage>();
            const auto cached =
                live.requestEffects(layer, mask, live.display.transformOf(layer), live.display.maskPlacementOf(layer));
            if (!cached || !cached->image) return std::optional<EffectsImage>();
            // Placed apart, or to be drawn under the layer's own pixels: the processor's to draw.
            if (cached->placement || cached->under) return unexpected(RenderError::bitmap());
            return std::optional<EffectsImage>(EffectsImage{cached->image, cached->inset});
        };
    }
    if (!target_ || target_->width() != region.width || target_->height() != region.height) {
        target_.reset();
        auto made = gpu::GpuFramebuffer::create(compositor_.context(), region.width, region.height,
                                                gpu::TextureFormat::rgba8Premultiplied);
        if (!made) return unexpected(made.error());
        target_.emplace(std::move(*made));
    }
    const GpuPlacement where{placement.mapping, placement.scale};
    if (const ImageLayer* alone = layerShownAlone(input)) {
        // The mask being painted, shown alone; else the stored mask, which
        // the composition draws.
        gpu::GpuImage image;
        if (!alone->mask->asset.image) {
            LV_TRY(compositor_.renderer().render(image, region, *target_));
            return GpuStackImage{&target_->texture(), region};
        }
        if (const LiveStroke* stroke = strokeShownAlone(live, alone->id)) {
            image = LV_TRY(maskAloneStrokeImage(*stroke, *alone->mask, *input.document, renderer, where, compositor_,
                                                region, pieceMasks_));
            LV_TRY(compositor_.renderer().render(image, region, *target_));
            return GpuStackImage{&target_->texture(), region};
        }
    }
    // The text being edited, rendered once for the frame: it stands for its
    // layer, or (a new text layer) lies over the active layer, else on top.
    std::optional<DrawnImage> text;
    if (live.textDraft && live.textDraft->drawable) text = live.textDraft->drawable();
    const bool editsLayerText = live.textDraft && live.textDraft->layerID;
    gpu::GpuImage newText;
    if (text && text->image && !editsLayerText)
        newText = LV_TRY(compositor_.placeRaster(text->image, text->transform, where, false));
    bool newTextDrawn = newText.isEmpty();

    // Every frame: a layer painted before is drawn from its raster's texture,
    // and so is a painted mask at any size (written tile by tile, only the
    // tiles an edit changed); the rasters of the document the composition
    // places small (a layer's
    // pixels or mask, effects pictures) from a level made here: of a painted
    // raster's texture (written tile by tile) where the image is one, else of
    // the image's uploaded full size, unless that is over the texture limit.
    std::unordered_map<const gfx::Image*, std::shared_ptr<const RasterSnapshot>> paintedRasters;
    const auto notePainted = [&](const ImportedImage& asset, bool mask) {
        if (asset.image && asset.raster && asset.raster->isMask() == mask &&
            asset.raster->width() == asset.image->width() && asset.raster->height() == asset.image->height())
            paintedRasters.emplace(asset.image.get(), asset.raster);
    };
    for (const ImageLayer& layer : input.document->layers) {
        if (layer.asset) notePainted(*layer.asset, false);
        if (layer.mask) notePainted(layer.mask->asset, true);
    }
    compositor_.setLevelSource([&renderer, &paintedRasters](const gfx::ImageRef& image, int level, bool replaced)
                                   -> std::optional<Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>> {
        if (!image) return std::nullopt;
        if (const auto painted = paintedRasters.find(image.get()); painted != paintedRasters.end())
            return renderer.snapshotTexture(painted->second, level);
        if (level == 0) return std::nullopt; // the compositor's own upload
        if (image->width() > GpuCanvasRenderer::maxTextureSide || image->height() > GpuCanvasRenderer::maxTextureSide)
            return std::nullopt;
        return renderer.levelTexture(image, level, false, replaced);
    });
    // The source reads this frame's tables: it goes with the frame.
    struct LevelSourceOfTheFrame {
        GpuCompositor& compositor;
        ~LevelSourceOfTheFrame() { compositor.setLevelSource({}); }
    } levelSourceOfTheFrame{compositor_};
    const LayerMap layers = makeLayerMap(input.document->layers);
    std::erase_if(layerPieceMasks_, [&](const auto& kept) { return !layers.contains(kept.first); });
    // Tiles made whole for strokes no longer showing them go.
    std::erase_if(wholeTiles_, [&](const WholeTile& t) {
        return std::none_of(live.strokes.begin(), live.strokes.end(), [&](const LiveStroke& s) {
            return std::any_of(s.patches.begin(), s.patches.end(),
                               [&](const BrushPatch& p) { return p.image == t.part.image && p.rect == t.part.rect; });
        });
    });
    StrokeLayerImages strokeImages(live, input.drawingState, layers, renderer, compositor_, where, wholeTiles_,
                                   pieceMasks_, layerPieceMasks_, region);
    options.liveLayerBeneath = [&](const ImageLayer& layer) { return strokeImages.beneath(layer.id); };
    {
        options.liveLayerImage = [&](const ImageLayer& layer,
                                     const FolderMasks& folders) -> std::optional<Expected<gpu::GpuImage, gpu::GpuError>> {
            if (editsLayerText && *live.textDraft->layerID == layer.id) {
                if (!text || !text->image) return Expected<gpu::GpuImage, gpu::GpuError>(gpu::GpuImage());
                auto placed = compositor_.placeRaster(text->image, text->transform, where, false);
                if (!placed) return Expected<gpu::GpuImage, gpu::GpuError>(unexpected(placed.error()));
                return Expected<gpu::GpuImage, gpu::GpuError>(
                    cutAndFaded(*placed, std::nullopt, folders, LayerHierarchy::effectiveOpacity(layer, layers)));
            }
            if (const LiveStroke* stroke = live.strokeOn(layer.id)) return strokeImages(*stroke, layer, folders);
            const bool hasPixels = layer.asset && layer.asset->image;
            if (hasPixels && live.warp && live.warp->layerID == layer.id &&
                (live.warp->currentImage || live.warp->sharedTexture))
                return warpImage(*live.warp, layer, *input.document, layers, renderer, compositor_, where, folders);
            if (live.transformEditOpen)
                if (auto transformed = transformPreviewImage(layer, live, layers, compositor_, renderer, where, folders))
                    return transformed;
            if (const PreparedPreview* prepared = preparedPreviewOf(live, layer.id))
                return previewImage(*prepared, layer, live, layers, compositor_, where, folders);
            if (hasPixels && live.requestEffects && hasEnabledEffects(layer)) {
                // The effects the cache holds stand for the layer, at a
                // placement of their own too (a finished stroke's or a
                // distort's seed), asked with the mask the processor asks with.
                const LayerTransform T = live.display.transformOf(layer);
                const gfx::ImageRef& pixels = layer.asset->image;
                const auto mask = layerMaskImage(layer.mask, live.display.maskPlacementOf(layer), T, pixels->width(),
                                                 pixels->height(), reducedMaskSide(T, where.scale, live.transformEditOpen));
                if (!mask)
                    return Expected<gpu::GpuImage, gpu::GpuError>(
                        unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "the layer's mask cannot be placed")));
                if (auto effects =
                        cachedEffectsImage(layer, nullptr, *mask, T, live, layers, compositor_, where, folders))
                    return effects;
                effectsPending.insert(layer.id);
            }
            return paintedLayerImage(layer, layers, options, renderer, compositor_, where, folders, region,
                                     layerPieceMasks_[layer.id]);
        };
    }
    // A folder's or an adjustment layer's mask being painted: the mask as
    // painted so far, the stroke's gray texture, wherever the composition
    // reads that mask. Beyond the stroke's canvas the texture is clear (red
    // 0), as the processor's painted clip leaves it.
    options.liveMaskImage = [&](const ImageLayer& layer) -> std::optional<Expected<gpu::GpuImage, gpu::GpuError>> {
        if (!layer.isGroup && !layer.adjustment) return std::nullopt;
        if (!layer.mask || !layer.mask->isEnabled || !layer.mask->asset.image) return std::nullopt;
        const LiveStroke* stroke = live.maskStrokeOn(layer.id);
        if (!stroke) return std::nullopt;
        // A stroke with no canvas paints nothing: the stored mask, as the
        // processor's clip shows it.
        if (stroke->width <= 0 || stroke->height <= 0) return std::nullopt;
        // As for a layer's pixels, mask tiles always come with their image.
        const auto& stored = stroke->layer.mask;
        if (stored && stored->asset.raster && !stored->asset.image)
            return Expected<gpu::GpuImage, gpu::GpuError>(unexpected(processorDraws("snapshot tiles without an image")));
        const gfx::ImageRef storedImage = stored ? stored->asset.image : nullptr;
        if (!drawnResampled(*stroke, where)) return strokeTextureImage(*stroke, storedImage, renderer, where);
        // Placed as the composition places the stored mask.
        const LayerTransform T = live.display.maskPlacementOf(layer).value_or(
            layer.isGroup ? live.display.transformOf(layer) : layer.transform);
        return paintedMaskResampled(*stroke, layer, T, renderer, where, compositor_, region, pieceMasks_);
    };
    std::optional<gpu::GpuImage> shapeDraft;
    if (live.shapeDraft && input.activeLayerID)
        shapeDraft = LV_TRY(shapeDraftImage(*live.shapeDraft, input, compositor_, placement, region));
    if (input.activeLayerID && (shapeDraft || !newTextDrawn)) {
        options.draftsOver = [&](const Uuid& layerID, const gpu::GpuImage& stack) -> Expected<gpu::GpuImage, gpu::GpuError> {
            if (layerID != *input.activeLayerID) return stack;
            gpu::GpuImage with = stack;
            if (shapeDraft) with = shapeDraft->blendedOver(with, gfx::BlendMode::normal);
            if (!newTextDrawn) {
                newTextDrawn = true;
                with = newText.blendedOver(with, gfx::BlendMode::normal);
            }
            return with;
        };
    }
    if (!newTextDrawn)
        options.topDraft = [&]() -> Expected<gpu::GpuImage, gpu::GpuError> {
            if (newTextDrawn) return gpu::GpuImage();
            newTextDrawn = true;
            return newText;
        };
    LV_TRY(compositor_.composeFrame(*input.document, where, region, *target_, options));
    return GpuStackImage{&target_->texture(), region};
}

} // namespace lv
