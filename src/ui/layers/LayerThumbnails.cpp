#include "ui/layers/LayerThumbnails.h"

#include "model/LayerRasterDrawing.h"
#include "model/MaskPlacement.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/Context.h"
#include "platform/system/MainThread.h"
#include "platform/system/SerialWorker.h"
#include "ui/layers/LayerRowGeometry.h"

#include <QTimer>

#include <cmath>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace lv::ui {

namespace {

void mix(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

size_t hashDouble(double v) { return std::hash<double>{}(v); }

constexpr double checkerDark = 0.22;
constexpr double checkerLight = 0.32;
constexpr int checkerSquare = 12;

void fillCheckerboard(gfx::Context& context)
{
    context.setFillColor(gfx::Color::gray(checkerDark));
    context.fillRect({0, 0, double(context.width()), double(context.height())});
    context.setFillColor(gfx::Color::gray(checkerLight));
    const int rows = (context.height() + checkerSquare - 1) / checkerSquare;
    const int columns = (context.width() + checkerSquare - 1) / checkerSquare;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if ((r + c) % 2 == 0)
                context.fillRect({double(c * checkerSquare), double(r * checkerSquare), double(checkerSquare),
                                  double(checkerSquare)});
}

} // namespace

size_t ThumbnailKeyHash::operator()(const ThumbnailKey& key) const
{
    size_t seed = std::hash<const void*>{}(key.raster.get());
    mix(seed, size_t(key.kind));
    const LayerTransform& t = key.transform;
    for (double v : {t.origin.x, t.origin.y, t.size.width, t.size.height, t.rotation, key.canvasWidth, key.canvasHeight})
        mix(seed, hashDouble(v));
    mix(seed, size_t(t.flipX) | size_t(t.flipY) << 1 | size_t(t.sampling) << 2);
    return seed;
}

double thumbnailSide(ThumbnailKind kind) { return kind == ThumbnailKind::mask ? 30 : 36; }

Expected<gfx::ImageRef, gfx::ImageError> makeThumbnail(const ThumbnailKey& key, int pixelsPerPoint)
{
    const QSizeF points = fittedThumbnailSize(key.canvasWidth, key.canvasHeight, thumbnailSide(key.kind));
    const int64_t width = int64_t(points.width()) * pixelsPerPoint;
    const int64_t height = int64_t(points.height()) * pixelsPerPoint;
    auto context = LV_TRY(gfx::Context::make(width, height, gfx::PixelFormat::rgba8Premultiplied));
    if (key.kind == ThumbnailKind::mask) {
        const double fill = key.raster ? maskBorderFillValue(*key.raster) : 1;
        context.setFillColor(gfx::Color::gray(fill));
        context.fillRect({0, 0, double(width), double(height)});
    } else {
        fillCheckerboard(context);
    }
    if (key.raster) {
        const bool hasWidth = key.canvasWidth > 0 && std::isfinite(key.canvasWidth);
        const double scale = hasWidth ? double(width) / key.canvasWidth : 1;
        const LayerTransform& t = key.transform;
        const gfx::Point centre{(t.origin.x + t.size.width / 2) * scale, (t.origin.y + t.size.height / 2) * scale};
        LV_TRY(drawLayerRaster(key.raster, t, LayerBlendMode::normal, nullptr, context, centre, scale, 1));
    }
    return std::move(context).intoImage();
}

std::vector<gfx::ImageRef> makeThumbnails(const std::vector<ThumbnailKey>& keys, int pixelsPerPoint)
{
    std::vector<gfx::ImageRef> images(keys.size());
    parallelFor(0, int64_t(keys.size()), 1, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            auto made = makeThumbnail(keys[size_t(i)], pixelsPerPoint);
            if (made) images[size_t(i)] = std::move(*made);
        }
    });
    return images;
}

// ---- LayerThumbnailCache ---------------------------------------------------------------------------

namespace {

SerialWorker& thumbnailWorker()
{
    static SerialWorker worker("Layer thumbnails");
    return worker;
}

} // namespace

struct LayerThumbnailCache::Impl {
    LayerThumbnailCache* owner = nullptr; // cleared when the cache goes
    std::list<ThumbnailKey> recent;       // most recently used first
    struct Entry {
        QImage image;
        std::list<ThumbnailKey>::iterator place;
    };
    std::unordered_map<ThumbnailKey, Entry, ThumbnailKeyHash> made;
    std::unordered_set<ThumbnailKey, ThumbnailKeyHash> inFlight;
    std::vector<ThumbnailKey> pending;
    bool sendScheduled = false;
};

LayerThumbnailCache::LayerThumbnailCache(QObject* parent) : QObject(parent), impl_(std::make_shared<Impl>())
{
    impl_->owner = this;
}

LayerThumbnailCache::~LayerThumbnailCache() { impl_->owner = nullptr; }

QImage LayerThumbnailCache::thumbnail(const ThumbnailKey& key)
{
    Impl& impl = *impl_;
    if (const auto found = impl.made.find(key); found != impl.made.end()) {
        impl.recent.splice(impl.recent.begin(), impl.recent, found->second.place);
        return found->second.image;
    }
    if (impl.inFlight.insert(key).second) {
        impl.pending.push_back(key);
        if (!impl.sendScheduled) {
            impl.sendScheduled = true;
            QTimer::singleShot(0, this, [this] { sendPending(); });
        }
    }
    return {};
}

bool LayerThumbnailCache::isIdle() const { return impl_->inFlight.empty(); }

size_t LayerThumbnailCache::size() const { return impl_->made.size(); }

void LayerThumbnailCache::sendPending()
{
    impl_->sendScheduled = false;
    if (impl_->pending.empty()) return;
    auto keys = std::move(impl_->pending);
    impl_->pending.clear();
    std::weak_ptr<Impl> weak = impl_;
    thumbnailWorker().post([weak, keys = std::move(keys)]() mutable {
        auto images = makeThumbnails(keys);
        postToMainThread([weak, keys = std::move(keys), images = std::move(images)]() mutable {
            const auto impl = weak.lock();
            if (impl && impl->owner) impl->owner->store(std::move(keys), std::move(images));
        });
    });
}

void LayerThumbnailCache::store(std::vector<ThumbnailKey> keys, std::vector<gfx::ImageRef> images)
{
    Impl& impl = *impl_;
    for (size_t i = 0; i < keys.size(); ++i) {
        impl.inFlight.erase(keys[i]);
        if (impl.made.contains(keys[i])) continue;
        // A thumbnail that failed shows its checkerboard's absence: an empty image of its size.
        QImage image = thumbnailImage(images[i]);
        if (image.isNull()) {
            const QSizeF points = fittedThumbnailSize(keys[i].canvasWidth, keys[i].canvasHeight,
                                                      thumbnailSide(keys[i].kind));
            image = QImage(QSize(int(points.width()) * 2, int(points.height()) * 2), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            image.setDevicePixelRatio(2);
        }
        impl.recent.push_front(keys[i]);
        impl.made.emplace(keys[i], Impl::Entry{std::move(image), impl.recent.begin()});
        while (impl.made.size() > capacity) {
            impl.made.erase(impl.recent.back());
            impl.recent.pop_back();
        }
    }
    Q_EMIT thumbnailsReady();
}

} // namespace lv::ui
