#include "import/ImportImages.h"

#include "import/ImageDecoding.h"
#include "import/ImportState.h"
#include "layers/LayerState.h"
#include "model/DocumentLimits.h"
#include "model/PixelBudget.h"
#include "platform/system/Await.h"
#include "session/EditorSession.h"
#include "viewport/ViewportCommands.h"

#include <cmath>
#include <string>

namespace lv {

namespace {

SerialWorker& importWorker()
{
    static SerialWorker worker("importer");
    return worker;
}

// What is left of the budget for the pictures of the document.
int64_t remainingPixelBudget(const EditorSession& session)
{
    const int64_t budget = documentPixelBudget();
    if (!session.document()) return budget;
    return std::max<int64_t>(0, budget - pixelTotals(session.document()->layers).layerPixels);
}

} // namespace

void placeImportedImage(EditorSession& session, ImportedImage image, std::optional<gfx::Point> point)
{
    session.beginChange("Import Image");
    if (!session.document() && image.image) {
        CanvasDocument doc;
        doc.id = Uuid::random();
        doc.width = image.image->width();
        doc.height = image.image->height();
        session.project.document.set(std::move(doc));
        fitViewportToDocument(session);
    }
    if (session.document() && image.image) {
        const CanvasDocument& doc = *session.document();
        const gfx::Point centre = point.value_or(gfx::Point{doc.width * 0.5, doc.height * 0.5});
        const double x = std::floor(centre.x - image.image->width() * 0.5);
        const double y = std::floor(centre.y - image.image->height() * 0.5);
        ImageLayer layer = ImageLayer::fromImportedImage(std::move(image), x, y);
        if (const ImageLayer* active = session.activeLayer())
            layer.parentID = active->isGroup ? std::optional<Uuid>(active->id) : active->parentID;
        if (layer.parentID) {
            LayerState& layers = layerState(session);
            UuidSet collapsed = layers.collapsedGroupIDs.get();
            collapsed.erase(*layer.parentID);
            layers.collapsedGroupIDs.set(std::move(collapsed));
        }
        const Uuid id = layer.id;
        session.project.document.modify([&](std::optional<CanvasDocument>& d) { d->layers.push_back(std::move(layer)); });
        session.setActiveLayerID(id);
    }
    session.endChange();
}

QCoro::Task<> importImages(EditorSession& session, std::vector<std::filesystem::path> files,
                           std::optional<gfx::Point> point)
{
    ImportState& imports = importState(session);
    for (const auto& file : files) {
        imports.isImporting.set(true);
        const int64_t budget = remainingPixelBudget(session);
        auto decoding = runOn(importWorker(), [file, budget] {
            return ImageImporter().decode(file, /*allowsPhotoshop=*/true, budget);
        });
        auto decoded = co_await decoding;
        imports.isImporting.set(false);
        if (!decoded) {
            imports.importError.set(file.filename().string() + ": " + decoded.error().message());
            continue;
        }
        placeImportedImage(session, ImportedImage{decoded->image, decoded->thumbnail, decoded->name, nullptr}, point);
    }
}

void createNewCanvas(EditorSession& session, int64_t width, int64_t height, bool addsFirstLayer)
{
    if (session.busy.isProjectBusy.get() || importState(session).isImporting.get()) return;
    if (width < minCanvasSide || width > maxCanvasSide || height < minCanvasSide || height > maxCanvasSide) return;
    session.beginChange("New Canvas");
    CanvasDocument doc;
    doc.id = Uuid::random();
    doc.width = width;
    doc.height = height;
    std::optional<Uuid> active;
    if (addsFirstLayer) {
        doc.layers.push_back(ImageLayer::blank("Layer 1", double(width), double(height)));
        active = doc.layers.back().id;
    }
    session.project.document.set(std::move(doc));
    session.setActiveLayerID(active);
    fitViewportToDocument(session);
    session.endChange();
}

} // namespace lv
