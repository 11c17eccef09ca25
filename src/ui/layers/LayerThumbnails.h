#pragma once
// The pictures of a layer row: the layer thumbnail and the mask thumbnail,
// drawn from the small thumbnail raster every image carries (never from the
// full pixels), under the layer's transform and sampling, so a thumbnail
// shows the layer where it sits on the canvas. A thumbnail is identified by
// what it was made from (ThumbnailKey: the raster by identity, the
// transform, the canvas size): the same key never draws twice.
//
// LayerThumbnailCache makes the thumbnails on a worker of its own, many at
// once on all cores, and keeps the most recent ones; the list asks it while
// painting and is told when new ones are ready.

#include "model/LayerTransform.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"
#include "ui/widgets/ThumbnailImage.h"

#include <QImage>
#include <QObject>

#include <cstddef>
#include <memory>
#include <vector>

namespace lv::ui {

enum class ThumbnailKind : uint8_t {
    layer, // on a checkerboard, fitted into 36 points
    mask,  // on the mask's border value, fitted into 30 points
};

struct ThumbnailKey {
    ThumbnailKind kind = ThumbnailKind::layer;
    gfx::ImageRef raster; // the small thumbnail raster; by identity, none for an empty layer
    LayerTransform transform;
    double canvasWidth = 1;
    double canvasHeight = 1;

    friend bool operator==(const ThumbnailKey& a, const ThumbnailKey& b)
    {
        return a.kind == b.kind && a.raster == b.raster && a.transform == b.transform &&
               a.canvasWidth == b.canvasWidth && a.canvasHeight == b.canvasHeight;
    }
};

struct ThumbnailKeyHash {
    size_t operator()(const ThumbnailKey& key) const;
};

// Points per side the thumbnail is fitted into.
double thumbnailSide(ThumbnailKind kind);

// The thumbnail at `pixelsPerPoint` (2: twice the points each way): the
// checkerboard (12-pixel squares of 22 % and 32 % gray, the top-left one
// light) or the mask's border value, then the raster drawn under the
// transform at the thumbnail's scale. Fails only when the raster cannot give
// its pixels or memory runs out.
Expected<gfx::ImageRef, gfx::ImageError> makeThumbnail(const ThumbnailKey& key, int pixelsPerPoint = 2);

// Many thumbnails at once, in parallel; a failed one is empty.
std::vector<gfx::ImageRef> makeThumbnails(const std::vector<ThumbnailKey>& keys, int pixelsPerPoint = 2);

class LayerThumbnailCache final : public QObject {
    Q_OBJECT
public:
    explicit LayerThumbnailCache(QObject* parent = nullptr);
    ~LayerThumbnailCache() override;

    // The thumbnail of the key when it is made; otherwise a null image, and
    // the thumbnail is made in the background (thumbnailsReady follows).
    QImage thumbnail(const ThumbnailKey& key);
    // Nothing asked for is still being made.
    bool isIdle() const;
    size_t size() const;

    static constexpr size_t capacity = 2048;

Q_SIGNALS:
    void thumbnailsReady();

private:
    struct Impl;
    void sendPending();
    void store(std::vector<ThumbnailKey> keys, std::vector<gfx::ImageRef> images);
    std::shared_ptr<Impl> impl_;
};

} // namespace lv::ui
