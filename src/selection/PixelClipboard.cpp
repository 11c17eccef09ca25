#include "selection/PixelClipboard.h"

#include "layers/DuplicateLayers.h"
#include "layers/LayerCommands.h"
#include "model/DocumentLimits.h"
#include "model/LayerOrder.h"
#include "model/LayerHierarchy.h"
#include "model/MaskPlacement.h"
#include "model/PixelBudget.h"
#include "model/SelectionClipRaster.h"
#include "platform/codec/ImageCodec.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Thumbnail.h"
#include "render/DocumentDrawing.h"
#include "render/LayerDrawing.h"
#include "selection/SelectionState.h"
#include "session/EditorSession.h"
#include "transform/TransformSession.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace lv {

namespace {

std::shared_ptr<ClipboardAccess>& installedClipboard()
{
    static std::shared_ptr<ClipboardAccess> clipboard = std::make_shared<MemoryClipboard>();
    return clipboard;
}

bool usableSelection(const CanvasDocument& doc) { return doc.selection && !doc.selection->isEmpty(); }

std::string newToken() { return Uuid::random().toString(); }

constexpr const char* clipboardRefusedMessage = "The pixels could not be put on the clipboard. Try copying again.";

// The selection's coverage over the canvas; the empty clip (nothing passes)
// when it misses the canvas, none without a selection.
Expected<std::optional<SelectionClip>, std::string> selectionClip(const CanvasDocument& doc)
{
    if (!doc.selection) return std::optional<SelectionClip>();
    const DocumentSelection& s = *doc.selection;
    auto clip = selectionClipFromPath(s.path, s.antialiased, double(doc.width), double(doc.height), s.feather);
    if (!clip) return unexpected(std::string(gfx::renderFailedMessage));
    return std::optional<SelectionClip>(std::move(*clip));
}

// A bitmap context of the bounds whose user space is document pixels,
// clipped to the selection.
Expected<gfx::Context, std::string> boundsContext(const gfx::IntRect& bounds, const std::optional<SelectionClip>& clip)
{
    auto context = gfx::Context::make(bounds.width, bounds.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!context) return unexpected(std::string(gfx::renderFailedMessage));
    context->translate(-double(bounds.x), -double(bounds.y));
    if (clip) {
        const gfx::Rect area(double(clip->rect.x), double(clip->rect.y), double(clip->rect.width), double(clip->rect.height));
        if (!context->clipToMask(area, *clip->coverage)) return unexpected(std::string(gfx::renderFailedMessage));
    }
    return std::move(*context);
}

// The width and height a PNG's header claims, read before anything is decoded.
std::optional<std::pair<uint64_t, uint64_t>> pngHeaderSize(std::span<const uint8_t> bytes)
{
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 24 || !std::equal(signature, signature + 8, bytes.begin()) ||
        !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR"))
        return std::nullopt;
    const auto big = [&](size_t at) {
        return uint64_t(bytes[at]) << 24 | uint64_t(bytes[at + 1]) << 16 | uint64_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    return std::pair{big(16), big(20)};
}

bool fitsLayerLimits(const CanvasDocument& doc, int64_t width, int64_t height)
{
    if (width < 1 || height < 1 || width > 30'000 || height > 30'000) return false;
    const int64_t budget = documentPixelBudget();
    if (width * height > budget) return false;
    PixelTotals totals = pixelTotals(doc.layers);
    totals.layerPixels += width * height;
    return fitsPixelBudget(totals, budget);
}

} // namespace

ClipboardAccess& systemClipboard() { return *installedClipboard(); }

void setSystemClipboard(std::shared_ptr<ClipboardAccess> clipboard)
{
    if (clipboard) installedClipboard() = std::move(clipboard);
}

void MemoryClipboard::writePixels(std::vector<uint8_t> png, const std::string& token)
{
    picture_ = std::move(png);
    layers_.clear();
    token_ = token;
}

void MemoryClipboard::writeLayers(std::string payload, const std::string& token)
{
    picture_.clear();
    layers_ = std::move(payload);
    token_ = token;
}

std::optional<std::vector<uint8_t>> MemoryClipboard::pictureBytes(uint64_t maxBytes) const
{
    if (picture_.empty() || picture_.size() > maxBytes) return std::nullopt;
    return picture_;
}

void MemoryClipboard::writeForeign(std::vector<uint8_t> picture)
{
    picture_ = std::move(picture);
    layers_.clear();
    token_.reset();
}

ClipboardState& clipboardState(EditorSession& session) { return session.state<ClipboardState>(); }

std::optional<gfx::IntRect> selectionPixelBounds(const EditorSession& session)
{
    if (!session.document()) return std::nullopt;
    const CanvasDocument& doc = *session.document();
    gfx::Rect box(0, 0, double(doc.width), double(doc.height));
    if (doc.selection) {
        const double grow = std::ceil(2 * std::max(doc.selection->feather, 0.0));
        box = doc.selection->path.boundingBox().insetBy(-grow, -grow);
        if (box.isNull()) return std::nullopt;
    }
    const double left = std::floor(box.minX() + 0.001), top = std::floor(box.minY() + 0.001);
    const double right = std::ceil(box.maxX() - 0.001), bottom = std::ceil(box.maxY() - 0.001);
    const double x0 = std::max(left, 0.0), y0 = std::max(top, 0.0);
    const double x1 = std::min(right, double(doc.width)), y1 = std::min(bottom, double(doc.height));
    if (!(x1 - x0 >= 1) || !(y1 - y0 >= 1)) return std::nullopt;
    return gfx::IntRect{int64_t(x0), int64_t(y0), int64_t(x1 - x0), int64_t(y1 - y0)};
}

Expected<std::optional<SelectedPixels>, std::string> renderSelectedPixels(const EditorSession& session,
                                                                         const ImageLayer& layer, bool mask)
{
    if (!session.document()) return std::optional<SelectedPixels>();
    const CanvasDocument& doc = *session.document();
    const std::optional<SelectionClip> clip = LV_TRY(selectionClip(doc));
    if (clip && clip->isEmpty()) return std::optional<SelectedPixels>();
    const auto bounds = selectionPixelBounds(session);
    if (!bounds) return std::optional<SelectedPixels>();
    gfx::Context context = LV_TRY(boundsContext(*bounds, clip));
    const LayerTransform transform = displayTransform(session, layer);
    if (!mask) {
        if (!layer.asset || !layer.asset->image) return std::optional<SelectedPixels>();
        const gfx::Point centre{transform.origin.x + transform.size.width / 2, transform.origin.y + transform.size.height / 2};
        if (!drawLayerPixels(context, LayerPixels::of(*layer.asset), transform, LayerBlendMode::normal, nullptr, centre, 1, 1))
            return unexpected(std::string(gfx::renderFailedMessage));
    } else {
        if (!layer.mask || !layer.mask->asset.image) return std::optional<SelectedPixels>();
        const LayerTransform& placement = layer.mask->placement ? *layer.mask->placement : transform;
        const double border = layer.mask->placement ? maskBorderFillValue(*layer.mask) : 0;
        context.setFillColor(gfx::Color::gray(border));
        context.fillRect(gfx::Rect(double(bounds->x), double(bounds->y), double(bounds->width), double(bounds->height)));
        // The mask's values under its placement: black, then white through the mask.
        const gfx::ImageRef& image = layer.mask->asset.image;
        context.save();
        context.concat(placement.affineTransform(image->width(), image->height()));
        const gfx::Rect frame(0, 0, image->width(), image->height());
        context.setFillColor(gfx::Color::gray(0));
        context.fillRect(frame);
        if (!context.clipToMask(frame, *image)) return unexpected(std::string(gfx::renderFailedMessage));
        context.setFillColor(gfx::Color::gray(1));
        context.fillRect(frame);
        context.restore();
    }
    return std::optional<SelectedPixels>(SelectedPixels{std::move(context).intoImage(), *bounds});
}

bool canCopyPixels(const EditorSession& session)
{
    const ImageLayer* active = session.activeLayer();
    if (!session.canEditDocument() || !active) return false;
    const bool maskTarget = session.target.isMaskSelected.get();
    if (active->isGroup && !maskTarget) return false;
    const CanvasDocument& doc = *session.document();
    if (doc.selection && !usableSelection(doc)) return false;
    return maskTarget ? active->mask.has_value() : active->asset.has_value();
}

bool shouldCopyLayers(const EditorSession& session)
{
    return session.canEditDocument() && session.activeLayer() && !session.document()->selection &&
           !session.target.isMaskSelected.get();
}

bool canCopyMerged(const EditorSession& session)
{
    if (!session.canEditDocument()) return false;
    const CanvasDocument& doc = *session.document();
    if (doc.selection && !usableSelection(doc)) return false;
    const auto order = LayerOrder::resolve(doc);
    for (const ImageLayer& layer : doc.layers)
        if (order->visibleIDs.contains(layer.id) && !layer.isGroup && layer.asset) return true;
    return false;
}

std::vector<Uuid> selectedLayerTreeIDs(const EditorSession& session)
{
    if (!session.document()) return {};
    const auto& layers = session.document()->layers;
    std::unordered_set<Uuid> selected(session.target.selectedLayerIDs->begin(), session.target.selectedLayerIDs->end());
    if (session.activeLayerID()) selected.insert(*session.activeLayerID());
    std::unordered_set<Uuid> nested;
    for (const Uuid& id : selected)
        for (const Uuid& inner : LayerHierarchy::descendantLayerIDs(layers, id)) nested.insert(inner);
    std::vector<Uuid> roots;
    for (const ImageLayer& layer : layers)
        if (selected.contains(layer.id) && !nested.contains(layer.id)) roots.push_back(layer.id);
    return roots;
}

CommandOutcome writePixels(EditorSession& session, const SelectedPixels& pixels, bool alsoLayers)
{
    const auto view = pixels.image->tryPixels();
    if (!view) return CommandOutcome::refused(gfx::renderFailedMessage);
    auto png = codec::encodePng(*view, {});
    if (!png) return CommandOutcome::refused(gfx::renderFailedMessage);
    const std::string token = newToken();
    ClipboardAccess& clipboard = systemClipboard();
    clipboard.writePixels(std::move(*png), token);
    // Only what the clipboard holds now counts as copied: Cut clears on it.
    if (clipboard.token() != token) return CommandOutcome::refused(clipboardRefusedMessage);
    ClipboardState& state = clipboardState(session);
    state.pixels = PixelClipboard{pixels.image, {double(pixels.rect.x), double(pixels.rect.y)}, token};
    state.layers.reset();
    if (alsoLayers) state.layers = CopiedLayer{selectedLayerTreeIDs(session), token};
    return CommandOutcome::done();
}

CommandOutcome copy(EditorSession& session)
{
    const bool pixels = canCopyPixels(session), layers = shouldCopyLayers(session);
    const ImageLayer* active = session.activeLayer();
    if ((!pixels && !layers) || !active) return CommandOutcome::nothingToDo();
    if (pixels) {
        auto selected = renderSelectedPixels(session, *active, session.target.isMaskSelected.get());
        if (!selected) return CommandOutcome::refused(selected.error());
        if (!*selected) return CommandOutcome::nothingToDo();
        return writePixels(session, **selected, layers);
    }
    const std::string token = newToken();
    systemClipboard().writeLayers(active->id.toString(), token);
    ClipboardState& state = clipboardState(session);
    state.pixels.reset();
    state.layers = CopiedLayer{selectedLayerTreeIDs(session), token};
    return CommandOutcome::done();
}

CommandOutcome copyMerged(EditorSession& session)
{
    if (!canCopyMerged(session)) return CommandOutcome::ignored();
    const CanvasDocument& doc = *session.document();
    auto clip = selectionClip(doc);
    if (!clip) return CommandOutcome::refused(clip.error());
    if (*clip && (*clip)->isEmpty()) return CommandOutcome::nothingToDo();
    const auto bounds = selectionPixelBounds(session);
    if (!bounds) return CommandOutcome::nothingToDo();
    auto picture = flattenedDocument(doc);
    if (!picture) return CommandOutcome::refused(gfx::renderFailedMessage);
    auto context = boundsContext(*bounds, *clip);
    if (!context) return CommandOutcome::refused(context.error());
    context->setBlendMode(gfx::BlendMode::copy);
    if (!context->drawImage(**picture, gfx::Rect(0, 0, double(doc.width), double(doc.height))))
        return CommandOutcome::refused(gfx::renderFailedMessage);
    return writePixels(session, SelectedPixels{std::move(*context).intoImage(), *bounds}, false);
}

QCoro::Task<CommandOutcome> cut(EditorSession& session)
{
    if (!session.document() || !session.document()->selection || !canCopyPixels(session))
        co_return CommandOutcome::nothingToDo();
    // The pixels leave the layer only once the clipboard holds them.
    const CommandOutcome copied = copy(session);
    if (!copied.isDone()) co_return copied;
    auto erasing = selectionState(session).services.eraseSelectedPixels(session);
    co_return co_await erasing;
}

bool canPasteImage(const EditorSession& session)
{
    if (!session.canEditDocument()) return false;
    const auto& state = session.state<ClipboardState>();
    const auto token = systemClipboard().token();
    if (state.pixels && token && *token == state.pixels->token) return true;
    return systemClipboard().hasPicture();
}

std::optional<std::vector<Uuid>> currentCopiedLayers(EditorSession& session)
{
    const ClipboardState& state = clipboardState(session);
    const auto token = systemClipboard().token();
    if (!state.layers || !token || *token != state.layers->token || !session.document()) return std::nullopt;
    std::vector<Uuid> ids;
    for (const Uuid& id : state.layers->ids)
        if (layerIndex(session.document()->layers, id)) ids.push_back(id);
    if (ids.empty()) return std::nullopt;
    return ids;
}

CommandOutcome pasteImage(EditorSession& session)
{
    if (!canPasteImage(session)) return CommandOutcome::nothingToDo();
    const ClipboardState& state = clipboardState(session);
    const auto token = systemClipboard().token();
    if (state.pixels && token && *token == state.pixels->token)
        return insertPixelLayer(session, state.pixels->image, state.pixels->origin, "Paste");

    const CanvasDocument& doc = *session.document();
    const auto bytes = systemClipboard().pictureBytes(maxClipboardBytes);
    if (!bytes) return CommandOutcome::nothingToDo();
    // The size the picture claims decides before any pixel is decoded.
    if (const auto size = pngHeaderSize(*bytes); size && !fitsLayerLimits(doc, int64_t(std::min<uint64_t>(size->first, 1u << 31)),
                                                                          int64_t(std::min<uint64_t>(size->second, 1u << 31))))
        return CommandOutcome::nothingToDo();
    codec::DecodeOptions options;
    options.limits.maxSide = 30'000;
    options.limits.maxPixels = documentPixelBudget();
    auto decoded = codec::decodeImage(*bytes, options);
    if (!decoded || !decoded->image) return CommandOutcome::nothingToDo();
    const gfx::ImageRef& image = decoded->image;
    const double x = std::floor((double(doc.width) - image->width()) * 0.5);
    const double y = std::floor((double(doc.height) - image->height()) * 0.5);
    return insertPixelLayer(session, image, {x, y}, "Paste");
}

CommandOutcome insertPixelLayer(EditorSession& session, const gfx::ImageRef& image, gfx::Point origin,
                                const std::string& undoName)
{
    if (!session.canEditDocument() || !image) return CommandOutcome::nothingToDo();
    const CanvasDocument& doc = *session.document();
    if (doc.layers.size() + 1 > maxDocumentLayers) return CommandOutcome::nothingToDo();
    if (!fitsLayerLimits(doc, image->width(), image->height())) return CommandOutcome::nothingToDo();
    auto thumbnail = gfx::makeThumbnail(*image);
    if (!thumbnail) return CommandOutcome::ignored(); // no change and no message
    const std::string name = newLayerName(doc);
    ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{image, *thumbnail, name, nullptr}, origin.x, origin.y);
    layer.name = name;
    const ImageLayer* active = session.activeLayer();
    if (active) layer.parentID = active->isGroup ? std::optional<Uuid>(active->id) : active->parentID;
    const auto activeIndex = session.activeLayerIndex();
    const size_t position = activeIndex ? *activeIndex + 1 : doc.layers.size();
    const Uuid id = layer.id;
    session.recordChange(undoName, [&] {
        session.updateDocument([&](CanvasDocument& next) {
            next.layers.insert(next.layers.begin() + static_cast<std::ptrdiff_t>(position), std::move(layer));
            next.selection.reset();
        });
        session.setActiveLayerID(id);
    });
    return CommandOutcome::done();
}

CommandOutcome duplicateLayerOrSelection(EditorSession& session)
{
    const ImageLayer* active = session.activeLayer();
    if (!session.canEditDocument() || !active) return CommandOutcome::ignored();
    const CanvasDocument& doc = *session.document();
    if (doc.selection && !usableSelection(doc)) return CommandOutcome::ignored();
    if (!doc.selection) {
        duplicateLayers(session, selectedLayerTreeIDs(session), "Duplicate Layer");
        return CommandOutcome::done();
    }
    if (active->isGroup) return CommandOutcome::ignored();
    auto selected = renderSelectedPixels(session, *active, session.target.isMaskSelected.get());
    if (!selected) return CommandOutcome::refused(selected.error());
    if (!*selected) return CommandOutcome::nothingToDo();
    return insertPixelLayer(session, (*selected)->image, {double((*selected)->rect.x), double((*selected)->rect.y)},
                            "Layer via Copy");
}

} // namespace lv
