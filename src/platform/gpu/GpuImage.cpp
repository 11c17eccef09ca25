/*
 * Builds the image graph by wrapping existing images in new nodes; no pixels are touched. Each
 * operation returns either an image it was given, when nothing would change, or a new const node
 * that shares its inputs. Existing nodes are never altered, so an image can be an input of many
 * others. Opacity and a mask can fold into a raster node instead of adding a node, and the
 * conditions for that depend on what was folded before.
 */
#include "platform/gpu/GpuImage.h"

#include <algorithm>
#include <cmath>

namespace lv::gpu {

namespace {

GpuImage::Node unary(GpuImage::Op op, const GpuImage& a)
{
    GpuImage::Node node;
    node.op = op;
    node.inputs[0] = a;
    node.inputCount = 1;
    return node;
}

} // namespace

GpuImage::GpuImage() = default;

// The empty image is a null node_, so code reading node_ must check op() first. This looks at the
// outermost node alone: a constant with alpha 0, or an opacity over an empty image, does not count
// as empty.
GpuImage::Op GpuImage::op() const { return node_ ? node_->op : Op::empty; }

GpuImage GpuImage::constant(float r, float g, float b, float a)
{
    Node node;
    node.op = Op::constant;
    node.colour = {r, g, b, a};
    return GpuImage(std::make_shared<const Node>(std::move(node)));
}

GpuImage GpuImage::raster(GpuPlacedRaster placed)
{
    // Written as !(x > 0) so that a NaN size is turned away along with zero and negative ones.
    if (!placed.texture || !(placed.rasterWidth > 0) || !(placed.rasterHeight > 0)) return GpuImage();
    Node node;
    node.op = Op::raster;
    node.placed = std::move(placed);
    return GpuImage(std::make_shared<const Node>(std::move(node)));
}

GpuImage GpuImage::blendedOver(const GpuImage& background, gfx::BlendMode mode) const
{
    // Transparency over anything leaves it as it is, in every mode.
    if (isEmpty()) return background;
    // The shortcut holds for normal mode alone; other modes keep the blend node even over an empty
    // background.
    if (background.isEmpty() && mode == gfx::BlendMode::normal) return *this;
    Node node = unary(Op::blend, *this);
    node.inputs[1] = background;
    node.inputCount = 2;
    node.mode = mode;
    return GpuImage(std::make_shared<const Node>(std::move(node)));
}

GpuImage GpuImage::maskedByRed(const GpuImage& mask, const GpuImage& background, double scale) const
{
    Node node = unary(Op::maskedByRed, *this);
    node.inputs[1] = mask;
    node.inputs[2] = background;
    // An empty background is left out of the count, so 2 inputs mean a mix with transparency and 3
    // a mix with a real background. The mask counts even when it is empty.
    node.inputCount = background.isEmpty() ? 2 : 3;
    // clamp would pass NaN through, so that case is taken first and means an unscaled mask; 1.5
    // becomes 1 and -0.2 becomes 0.
    node.amount = std::isnan(scale) ? 1.0 : std::clamp(scale, 0.0, 1.0);
    return GpuImage(std::make_shared<const Node>(std::move(node)));
}

GpuImage GpuImage::cutByRed(const GpuImage& mask, double scale) const
{
    // Folding needs a raster whose opacity and mask slots are both unused, since a node holds one
    // of each. A second cut finds inputCount 1 and becomes a maskedByRed node around the first.
    // Testing op() first also keeps node_ from being dereferenced when null.
    if (op() != Op::raster || node_->placed.opacity != 1 || node_->inputCount != 0 || mask.isEmpty())
        return maskedByRed(mask, GpuImage(), scale);
    Node folded = *node_;
    // On a raster node inputs[0] is the mask, not a source image as in the nodes unary builds;
    // inputCount 1 marks it as present.
    folded.inputs[0] = mask;
    folded.inputCount = 1;
    folded.placed.opacity = std::clamp(scale, 0.0, 1.0);
    return GpuImage(std::make_shared<const Node>(std::move(folded)));
}

GpuImage GpuImage::maskedByAlpha(const GpuImage& mask, const GpuImage& background) const
{
    Node node = unary(Op::maskedByAlpha, *this);
    node.inputs[1] = mask;
    node.inputs[2] = background;
    node.inputCount = background.isEmpty() ? 2 : 3;
    return GpuImage(std::make_shared<const Node>(std::move(node)));
}

GpuImage GpuImage::withOpacity(double opacity) const
{
    if (!(opacity < 1)) return *this;
    // Folds once: withOpacity(0.5) on a fresh raster stores 0.5 in it, and a further
    // withOpacity(0.5) adds an opacity node with amount 0.5. A mask folded earlier with scale 1 is
    // carried along by the copy.
    if (op() == Op::raster && node_->placed.opacity == 1) {
        Node folded = *node_;
        folded.placed.opacity = std::max(0.0, opacity);
        return GpuImage(std::make_shared<const Node>(std::move(folded)));
    }
    Node node = unary(Op::opacity, *this);
    node.amount = std::max(0.0, opacity);
    return GpuImage(std::make_shared<const Node>(std::move(node)));
}

GpuImage GpuImage::opaque() const { return GpuImage(std::make_shared<const Node>(unary(Op::opaque, *this))); }

GpuImage GpuImage::withAlphaOne() const
{
    return GpuImage(std::make_shared<const Node>(unary(Op::alphaOne, *this)));
}

GpuImage GpuImage::redAsGray() const { return GpuImage(std::make_shared<const Node>(unary(Op::redToGray, *this))); }

GpuImage GpuImage::withColorCube(std::shared_ptr<const GpuColorCube> cube) const
{
    if (!cube) return *this;
    Node node = unary(Op::cube, *this);
    node.cube = std::move(cube);
    return GpuImage(std::make_shared<const Node>(std::move(node)));
}

GpuImage GpuImage::withCurves(std::shared_ptr<const GpuCurveTables> tables) const
{
    if (!tables) return *this;
    Node node = unary(Op::curves, *this);
    node.curves = std::move(tables);
    return GpuImage(std::make_shared<const Node>(std::move(node)));
}

GpuImage GpuImage::croppedTo(const gfx::Rect& rect) const
{
    Node node = unary(Op::crop, *this);
    node.rect = rect;
    return GpuImage(std::make_shared<const Node>(std::move(node)));
}

GpuImage GpuImage::withKernel(std::shared_ptr<const GpuKernelPass> pass) const
{
    if (!pass) return *this;
    Node node = unary(Op::kernel, *this);
    node.kernel = std::move(pass);
    return GpuImage(std::make_shared<const Node>(std::move(node)));
}

GpuImage GpuImage::withNeighbourhoodPass(std::shared_ptr<const GpuNeighbourhoodPass> pass) const
{
    if (!pass) return *this;
    Node node = unary(Op::neighbourhood, *this);
    node.neighbourhood = std::move(pass);
    return GpuImage(std::make_shared<const Node>(std::move(node)));
}

} // namespace lv::gpu
