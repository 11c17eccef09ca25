/*
 * Answers a drawing canvas at once with the best picture at hand and renders the wanted one on a
 * worker. requestPreview looks in entries_ (the current request of a layer), then in recent_ (its
 * last finished renders), and otherwise schedules a job and returns a stand-by picture, perhaps
 * from seeds_. The job calls render, which touches nothing but its request, and posts the outcome
 * to deliver on the main thread. The maps have no lock, so the methods using them belong on that
 * same thread.
 */
#include "effects/EffectsPreviewCache.h"

#include "effects/engine/LayerEffectsRenderer.h"
#include "platform/gfx/Resample.h"
#include "platform/system/MainThread.h"
#include "platform/system/SerialWorker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace lv {

namespace {

EffectsPreviewCache::Runner defaultRunner()
{
    return {
        [](double delay, EffectsPreviewCache::Job job) {
            // One render at a time for the whole program. A job waits until its
            // own start time, so a burst cancels its earlier requests before
            // they start and a cancelled job costs no wait of its own.
            static SerialWorker worker("effects-preview");
            // Counted from posting, not from when the worker gets free: jobs posted at 0, 10 and
            // 20 ms with a delay of 60 ms are due at 60, 70 and 80 ms.
            const auto due = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay);
            worker.post([due, job = std::move(job)] {
                std::this_thread::sleep_until(due);
                job();
            });
        },
        [](EffectsPreviewCache::Job job) { postToMainThread(std::move(job)); },
    };
}

bool enabledEffects(const ImageLayer& layer)
{
    return layer.effects && !layer.effects->enabledOnly().isEmpty();
}

// Lengths in pixels shrink with the picture; angles, opacities and colours do not depend on its
// size. At 0.5 a blur of 20 becomes 10.
void scaleEffects(LayerEffects& e, double s)
{
    if (e.stroke) e.stroke->size *= s;
    if (e.shadow) e.shadow->distance *= s, e.shadow->blur *= s;
    if (e.innerShadow) e.innerShadow->distance *= s, e.innerShadow->blur *= s;
    if (e.outerGlow) e.outerGlow->size *= s;
    if (e.innerGlow) e.innerGlow->size *= s;
}

gfx::ImageRef reduced(const gfx::ImageRef& image, int64_t w, int64_t h)
{
    const auto pixels = image->tryPixels();
    if (!pixels) return nullptr;
    auto bitmap = gfx::resizeHighQuality(*pixels, w, h);
    if (!bitmap) return nullptr;
    return std::move(*bitmap).intoImage();
}

} // namespace

bool EffectsPreviewCache::Request::matches(const Request& b) const
{
    const Request& a = *this;
    // Without a mask on either side, placement and transform are ignored, so moving such a layer
    // reuses its render. With one, the transform counts only if a placement is given.
    if (a.maskSource || b.maskSource) {
        if (a.placement.has_value() != b.placement.has_value()) return false;
        if (a.placement && (*a.placement != *b.placement || a.transform != b.transform)) return false;
        if (a.maskSource != b.maskSource) return false;
    }
    return a.image == b.image && a.effects == b.effects && a.sideLimit == b.sideLimit;
}

void EffectsPreviewCache::Request::cancel()
{
    // The main thread cancels while the worker may be asking.
    std::lock_guard hold(lock_);
    cancelled_ = true;
}

bool EffectsPreviewCache::Request::isCancelled() const
{
    std::lock_guard hold(lock_);
    return cancelled_;
}

EffectsPreviewCache::EffectsPreviewCache() : runner_(defaultRunner()) {}
EffectsPreviewCache::EffectsPreviewCache(Runner runner) : runner_(std::move(runner)) {}

void EffectsPreviewCache::dropEntry(const Uuid& layerID)
{
    const auto found = entries_.find(layerID);
    if (found == entries_.end()) return;
    // The queued job holds the request too, so erasing the entry alone would not stop it.
    found->second.request->cancel();
    entries_.erase(found);
}

std::optional<EffectsPreviewCache::Result>
EffectsPreviewCache::requestPreview(const ImageLayer& layer, const gfx::ImageRef& placedMask, const LayerTransform& transform,
                                    const std::optional<LayerTransform>& maskPlacement, std::function<void()> ready)
{
    const gfx::ImageRef image = layer.asset ? layer.asset->image : nullptr;
    const LayerEffects effects = layer.effects ? layer.effects->enabledOnly() : LayerEffects{};
    if (!image || effects.isEmpty() || !effects.isValid()) {
        dropEntry(layer.id);
        return std::nullopt;
    }
    auto request = std::make_shared<Request>();
    request->id = Uuid::random();
    request->image = image;
    request->mask = placedMask;
    // A disabled mask counts as none, so switching it on or off asks for a new render.
    request->maskSource = layer.mask && layer.mask->isEnabled ? layer.mask->asset.image : nullptr;
    request->placement = maskPlacement;
    request->transform = transform;
    request->effects = effects;
    request->sideLimit = sideLimit;

    std::optional<Entry> previous;
    bool retry = false;
    if (const auto found = entries_.find(layer.id); found != entries_.end()) {
        // A request whose render failed is tried again: a failure may pass
        // (memory freed, a lazy image readable again), and nothing else would
        // ever ask while the inputs stay the same. The retry waits longer, so
        // that the redraw a failure causes does not turn into a render loop.
        if (found->second.request->matches(*request)) {
            // Also reached while the render is pending: the interim picture, or nothing, is
            // returned and no second job is queued.
            if (!found->second.failed) return found->second.result;
            retry = true;
        }
        found->second.request->cancel();
        previous = found->second;
    }
    if (const auto list = recent_.find(layer.id); list != recent_.end())
        for (auto it = list->second.rbegin(); it != list->second.rend(); ++it)
            if (it->request->matches(*request)) {
                if (!it->result) break;
                // A state seen shortly before, as after an undo, comes back without a job. The
                // finished render also makes the seed obsolete.
                entries_[layer.id] = *it;
                seeds_.erase(layer.id);
                return it->result;
            }
    // Meanwhile: the previous render of these pixels, else the seed, else
    // the previous render of the layer's other pixels (a filter's preview
    // changing under a slider, its size with it), laid over the new frame,
    // so that the effects never blink out while the new ones render; the
    // canvas draws the current pixels over those effects where it can.
    std::optional<Result> interim;
    if (previous && previous->request->image == image && previous->result) {
        // If this picture was itself taken over from older pixels, its otherPixels mark comes
        // along and stays true.
        interim = previous->result;
    } else if (const auto seeded = seeds_.find(layer.id); seeded != seeds_.end()) {
        interim = seeded->second;
    } else if (previous && previous->result) {
        interim = previous->result;
        interim->otherPixels = true;
    }
    // Stored before the job is handed over, because deliver drops a result whose request is not
    // the layer's current one.
    entries_[layer.id] = Entry{request, interim, false};

    // A weak pointer lets the cache go while jobs wait. It works only for a cache owned by a
    // shared_ptr; otherwise lock() fails and no result arrives.
    std::weak_ptr<EffectsPreviewCache> cache = weak_from_this();
    const Uuid layerID = layer.id;
    runner_.background(retry ? retryDelaySeconds : renderDelaySeconds, [cache, request, layerID, ready = std::move(ready), runner = runner_] {
        if (request->isCancelled()) return;
        std::optional<Result> result = render(*request);
        // Asked again because the request may have been replaced during the render.
        if (request->isCancelled()) return;
        runner.mainThread([cache, request, layerID, ready, result = std::move(result)] {
            if (const auto alive = cache.lock()) alive->deliver(layerID, request, result, ready);
        });
    });
    return interim;
}

void EffectsPreviewCache::deliver(const Uuid& layerID, const std::shared_ptr<Request>& request,
                                  std::optional<Result> result, const std::function<void()>& ready)
{
    const auto found = entries_.find(layerID);
    // A request can be replaced after the worker's last check, while its delivery is queued. Ids
    // are compared, since an equal later request has a job of its own.
    if (found == entries_.end() || found->second.request->id != request->id) return;
    // A failure clears the interim picture too, but leaves the seed for cachedResult. `ready` is
    // called in either case, and the redraw it causes is what asks for the retry.
    found->second.result = result;
    found->second.failed = !result;
    if (result) {
        seeds_.erase(layerID);
        std::vector<Entry>& list = recent_[layerID];
        // Taking out an equal state first keeps each one once, with the newest at the end; a
        // fourth state then pushes out the oldest.
        std::erase_if(list, [&](const Entry& e) { return e.request->matches(*request); });
        list.push_back(Entry{request, result, false});
        if (list.size() > recentLimit) list.erase(list.begin(), list.end() - recentLimit);
    }
    if (ready) ready();
}

std::optional<EffectsPreviewCache::Result> EffectsPreviewCache::cachedResult(const Uuid& layerID) const
{
    if (const auto found = entries_.find(layerID); found != entries_.end() && found->second.result)
        return found->second.result;
    if (const auto seeded = seeds_.find(layerID); seeded != seeds_.end()) return seeded->second;
    return std::nullopt;
}

void EffectsPreviewCache::seed(const Uuid& layerID, const gfx::ImageRef& image,
                               const std::optional<LayerTransform>& placement)
{
    // cachedResult prefers an entry's picture to a seed, so the old entry has to go for the seed
    // to show.
    dropEntry(layerID);
    seeds_[layerID] = Result{image, 0, placement, nullptr, nullptr, false, false};
}

void EffectsPreviewCache::prune(const std::vector<ImageLayer>& layers)
{
    std::vector<Uuid> kept;
    for (const ImageLayer& layer : layers)
        if (enabledEffects(layer)) kept.push_back(layer.id);
    const auto isKept = [&](const Uuid& id) { return std::find(kept.begin(), kept.end(), id) != kept.end(); };
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (isKept(it->first)) {
            ++it;
            continue;
        }
        it->second.request->cancel();
        it = entries_.erase(it);
    }
    std::erase_if(seeds_, [&](const auto& s) { return !isKept(s.first); });
    std::erase_if(recent_, [&](const auto& r) { return !isKept(r.first); });
    // Layers share a budget of 4096 x 4096 pixels: 16 layers get a side of 1024, while one layer
    // would get 4096 and is held to 1536. At least one is counted, to avoid dividing by zero. A
    // new limit makes earlier requests stop matching, so those layers render again.
    const double n = double(std::max<size_t>(kept.size(), 1));
    sideLimit = std::clamp<int64_t>(static_cast<int64_t>(std::sqrt(16'777'216.0 / n)), 32, 1536);
}

std::optional<EffectsPreviewCache::Result> EffectsPreviewCache::render(const Request& r)
{
    if (!r.image) return std::nullopt;
    const LayerEffects enabled = r.effects.enabledOnly();
    const double p = double(effectsMargin(enabled));
    const double w = r.image->width(), h = r.image->height();
    // The margin counts on both sides, and 8 pixels stay in reserve. With a limit of 1536, a
    // margin of 28 and a 3000 x 2000 layer, s is 1528 / 3056 = 0.5, giving 1500 x 1000. Small
    // layers are never enlarged.
    const double s = std::min(1.0, (double(r.sideLimit) - 8) / (2 * p + std::max(w, h)));
    // sideLimit is public; a value of 8 or less leaves no room for a picture.
    if (!(s > 0)) return std::nullopt;
    gfx::ImageRef image = r.image, mask = r.mask;
    LayerEffects effects = enabled;
    if (s < 1) {
        // A layer one pixel wide and very tall would round to a width of 0.
        const auto w2 = std::max<int64_t>(1, std::llround(w * s)), h2 = std::max<int64_t>(1, std::llround(h * s));
        image = reduced(r.image, w2, h2);
        if (!image) return std::nullopt;
        if (mask) {
            // The mask lies in the layer's pixel frame, so it must get exactly the same size.
            mask = reduced(r.mask, w2, h2);
            if (!mask) return std::nullopt;
        }
        scaleEffects(effects, s);
    }
    // In parts where the canvas may draw the layer's own pixels between
    // them: always for effects behind the pixels (a cheap copy), and for
    // effects over them when reduced.
    if (s < 1 || effectsLieBehind(effects)) {
        auto rendered = renderLayerEffectsInParts(image, mask, effects);
        if (!rendered) return std::nullopt;
        return Result{rendered->image, rendered->inset, std::nullopt, rendered->behind, rendered->over, s < 1, false};
    }
    auto rendered = renderLayerEffects(image, mask, effects);
    if (!rendered) return std::nullopt;
    return Result{rendered->image, rendered->inset, std::nullopt, nullptr, nullptr, s < 1, false};
}

std::optional<EffectsPreviewCache::Result> EffectsPreviewCache::renderImmediately(const gfx::ImageRef& image,
                                                                                  const gfx::ImageRef& mask,
                                                                                  const LayerEffects& effects) const
{
    // render reads only these four fields, so id, maskSource and placement stay unset. It runs on
    // the calling thread, and nothing is stored.
    Request r;
    r.image = image;
    r.mask = mask;
    r.effects = effects;
    r.sideLimit = sideLimit;
    return render(r);
}

} // namespace lv
