#include "model/FolderMaskClip.h"

#include <cmath>
#include <unordered_map>

namespace lv {

void FolderMaskClip::clip(gfx::Context& context, double scale, gfx::Point centre) const
{
    const gfx::AffineTransform m = gfx::AffineTransform::scale(transform.flipX ? -1 : 1, transform.flipY ? -1 : 1)
                                       .concatenating(gfx::AffineTransform::rotation(transform.radians()))
                                       .concatenating(gfx::AffineTransform::translation(centre.x, centre.y));
    switch (transform.sampling) {
    case LayerSampling::nearest: context.setInterpolationQuality(gfx::InterpolationQuality::none); break;
    case LayerSampling::smooth: context.setInterpolationQuality(gfx::InterpolationQuality::low); break;
    case LayerSampling::high: context.setInterpolationQuality(gfx::InterpolationQuality::high); break;
    }
    const auto inverse = m.inverted();
    if (!image || !inverse) {
        context.clipToRect(gfx::Rect(0, 0, 0, 0));
        return;
    }
    const double w = transform.size.width * scale, h = transform.size.height * scale;
    context.concat(m);
    // A reduced mask of odd sides rounds its level up: the level's pixels
    // lie on their own grid from the box's corner (as a painted mask's
    // pieces do), its last part pixel past the box, which cuts it there.
    double fx = 1, fy = 1;
    if (level > 0 && maskWidth > 0 && maskHeight > 0) {
        const double unit = std::ldexp(1.0, level);
        fx = double(image->width()) * unit / double(maskWidth);
        fy = double(image->height()) * unit / double(maskHeight);
    }
    // Cut once: where the box's far edge and the level's own cross the same
    // device pixel, a cut of each would take that pixel's share twice.
    // A mask that cannot be read clips everything away.
    (void)context.clipToMask(gfx::Rect(-w / 2, -h / 2, w * fx, h * fy), *image, gfx::Rect(-w / 2, -h / 2, w, h));
    context.concat(*inverse);
}

void drawWithAncestorMasks(const std::vector<Uuid>& ids, const std::function<std::optional<Uuid>(const Uuid&)>& parentOf,
                           const std::function<std::function<void(gfx::Context&)>(const Uuid&)>& folderClip,
                           gfx::Context& context, const std::function<void(const Uuid&)>& draw)
{
    constexpr int maxDepth = 64;
    std::unordered_map<Uuid, std::function<void(gfx::Context&)>> asked;
    for (const Uuid& id : ids) {
        std::vector<const std::function<void(gfx::Context&)>*> clips;
        std::optional<Uuid> folder = parentOf(id);
        for (int step = 0; step < maxDepth && folder; ++step) {
            auto it = asked.find(*folder);
            if (it == asked.end()) it = asked.emplace(*folder, folderClip(*folder)).first;
            if (it->second) clips.push_back(&it->second);
            folder = parentOf(*folder);
        }
        if (clips.empty()) {
            draw(id);
            continue;
        }
        context.save();
        for (const auto* clip : clips) (*clip)(context);
        draw(id);
        context.restore();
    }
}

} // namespace lv
