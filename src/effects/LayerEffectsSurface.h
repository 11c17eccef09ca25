#pragma once
// The effects of a layer following a running stroke: a bitmap of the layer's
// effects over the stroke's grid, grown by the effects margin, of which each
// update re-renders only what the changed tiles can reach. Main thread only.

#include "render/CanvasSources.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace lv {

class LayerEffectsSurface final : public LiveEffectsSurface {
public:
    static constexpr int64_t maxPixels = 80'000'000;

    // None when the bitmap would be empty, above maxPixels or cannot be made.
    static std::unique_ptr<LayerEffectsSurface> make(const Uuid& layerID, const LayerEffects& effects, gfx::Size grid,
                                                     const gfx::Rect& sourceRect);

    void update(const gfx::ImageRef& layerPixels, const std::vector<BrushPatch>& patches, const gfx::ImageRef& layerMask,
                const std::optional<MaskStroke>& maskStroke) override;

    // How far a changed pixel can change the picture: every enabled effect,
    // inner ones included (an inner shadow reaches its distance + 3 × blur).
    int64_t reach() const { return reach_; }

    // The part of the grid (grown by the margin) redrawn by the last update;
    // null when nothing was.
    gfx::Rect lastRedrawn() const { return lastRedrawn_; }

private:
    LayerEffectsSurface() = default;
    uint8_t* row(int64_t y) { return storage_->data() + size_t(y) * rowBytes_; }
    bool ownPixels();
    void renderRegion(const gfx::ImageRef& source, const std::vector<BrushPatch>& patches, const gfx::ImageRef& mask,
                      const std::optional<MaskStroke>& maskStroke, const gfx::Rect& dirty);

    // The surface's pixels, shared with `image` when nobody else holds it:
    // an update then writes in place instead of copying the whole surface.
    std::shared_ptr<gfx::PixelStorage> storage_;
    int64_t width_ = 0, height_ = 0;
    size_t rowBytes_ = 0;
    LayerEffects enabled_;
    int64_t reach_ = 1;
    std::map<std::pair<int64_t, int64_t>, const gfx::Image*> taken_;
    gfx::Rect lastRedrawn_ = gfx::Rect::null();
};

} // namespace lv
