#pragma once
// Reduced previews of layers with their effects for the canvas, rendered in
// the background one at a time. The canvas asks every time it draws a layer
// with effects and gets at once what is there (the finished preview, the
// previous one meanwhile, or nothing); a changed layer, mask or effects value
// schedules a render a moment later, so that a burst of changes renders only
// the last, and the last few states of a layer are kept for reuse.

#include "model/ImageLayer.h"
#include "model/LayerEffects.h"
#include "model/LayerTransform.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lv {

class EffectsPreviewCache : public std::enable_shared_from_this<EffectsPreviewCache> {
public:
    struct Request {
        Uuid id;
        gfx::ImageRef image;
        gfx::ImageRef mask;       // placed in the layer's pixel frame; drawn, never matched
        gfx::ImageRef maskSource; // the enabled mask's own pixels; matched by identity
        std::optional<LayerTransform> placement;
        LayerTransform transform;
        LayerEffects effects; // enabled only
        int64_t sideLimit = 1536;

        bool matches(const Request& other) const;
        void cancel();
        bool isCancelled() const;

    private:
        mutable std::mutex lock_;
        bool cancelled_ = false;
    };

    struct Result {
        gfx::ImageRef image;
        double inset = 0;
        std::optional<LayerTransform> placement; // a seed's own frame
        // In the frame of `image`, for the layer's own pixels to be drawn
        // between them (renderLayerEffectsInParts): the effects behind the
        // pixels alone (set when every effect lies behind them or the render
        // is reduced), and those over the pixels per unit of the pixels'
        // alpha (with `behind`, when there are any).
        gfx::ImageRef behind = nullptr;
        gfx::ImageRef over = nullptr;
        bool reduced = false;     // rendered from a reduced copy of the layer
        bool otherPixels = false; // shown meanwhile: a render of the layer's previous pixels
    };

    struct Entry {
        std::shared_ptr<Request> request;
        std::optional<Result> result;
        bool failed = false; // the render of this request came back without a result
    };

    // Runs a render job off the main thread after `delaySeconds`, and the
    // delivery back on the main thread. Tests replace it to run jobs by hand.
    using Job = std::function<void()>;
    struct Runner {
        std::function<void(double delaySeconds, Job job)> background;
        std::function<void(Job job)> mainThread;
    };

    EffectsPreviewCache();
    explicit EffectsPreviewCache(Runner runner);

    std::optional<Result> requestPreview(const ImageLayer& layer, const gfx::ImageRef& placedMask,
                                         const LayerTransform& transform, const std::optional<LayerTransform>& maskPlacement,
                                         std::function<void()> ready);
    std::optional<Result> cachedResult(const Uuid& layerID) const;
    void seed(const Uuid& layerID, const gfx::ImageRef& image, const std::optional<LayerTransform>& placement);
    void prune(const std::vector<ImageLayer>& layers);
    std::optional<Result> renderImmediately(const gfx::ImageRef& image, const gfx::ImageRef& mask,
                                            const LayerEffects& effects) const;

    // The reduction and rendering of one request (any thread).
    static std::optional<Result> render(const Request& request);

    int64_t sideLimit = 1536;
    static constexpr size_t recentLimit = 3;
    static constexpr double renderDelaySeconds = 0.06;
    static constexpr double retryDelaySeconds = 1;

private:
    void runRequest(const std::shared_ptr<Request>& request, const Uuid& layerID, std::function<void()> ready);
    void deliver(const Uuid& layerID, const std::shared_ptr<Request>& request, std::optional<Result> result,
                 const std::function<void()>& ready);
    void dropEntry(const Uuid& layerID);

    Runner runner_;
    std::map<Uuid, Entry> entries_;
    std::map<Uuid, std::vector<Entry>> recent_;
    std::map<Uuid, Result> seeds_;
};

} // namespace lv
