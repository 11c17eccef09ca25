#pragma once
// An immutable node of the image graph the graphics-processor path composes
// frames with. Every image lies in output pixels (the frame being drawn,
// y down, pixel (0, 0) at the top left) and extends without bound: outside
// what it covers it is transparent. Building an image only records a recipe
// (cheap, shareable, any thread); GpuRenderer draws a region of it into a
// framebuffer. Colours are premultiplied, in 0...1.

#include "platform/base/Expected.h"
#include "platform/gfx/Blend.h"
#include "platform/gfx/Geometry.h"
#include "platform/gpu/GpuError.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace lv::gpu {

class GpuRenderer;
class GpuTexture;
class GpuFramebuffer;

// A compute pass run in place over the pixels of a rendered region: the
// texture is RGBA8 premultiplied, the region's size, row 0 at the region's
// top (output pixels `region`). A pass only sees the region, so it suits
// kernels that work pixel by pixel (a blur, which reads its neighbours, does
// not fit).
class GpuKernelPass {
public:
    virtual ~GpuKernelPass() = default;
    virtual Expected<void, GpuError> run(GpuRenderer& renderer, GpuTexture& pixels,
                                         const gfx::IntRect& region) const = 0;
};

// A pass that reads around each pixel it draws (a blur): to draw a region
// it needs its input over a larger one. The renderer draws the input over
// `inputRegion(region)` on its own, then hands both to `run`.
class GpuNeighbourhoodPass {
public:
    virtual ~GpuNeighbourhoodPass() = default;
    // The output pixels of the input this pass reads to draw `region`; it
    // holds `region`.
    virtual gfx::IntRect inputRegion(const gfx::IntRect& region) const = 0;
    // Draws `region` into `target` (RGBA8 premultiplied, the region's size)
    // from `input`, the input image's pixels over `inputRegion` (the same
    // format, row 0 at that region's top).
    virtual Expected<void, GpuError> run(GpuRenderer& renderer, const GpuTexture& input,
                                         const gfx::IntRect& inputRegion, GpuTexture& target,
                                         const gfx::IntRect& region) const = 0;
};

// How a raster texture lands in the output.
struct GpuPlacedRaster {
    std::shared_ptr<const GpuTexture> texture; // the raster, or a reduced level of it
    gfx::AffineTransform rasterToOutput;       // full-size raster pixels to output pixels
    double rasterWidth = 0, rasterHeight = 0;  // the box, in full-size raster pixels
    int level = 0;                             // the texture is the raster reduced 2^level times
    bool linear = false;                       // bilinear sampling, else nearest
    bool antialiased = false;                  // soft box edges (by the pixel's area inside), else sharp
    // A sharp box on the output's axes as the processor's drawing places it:
    // the box (−w/2, −h/2, w, h) under `placement`, then `mapping`, then the
    // drawn region's corner taken off, its corners taken forward through that
    // chain; it covers the pixels whose centre lies in [left, right) ×
    // [top, bottom). An edge on a pixel centre is a tie the last bits of that
    // arithmetic decide. None: the box taken back through rasterToOutput.
    struct SharpBox {
        gfx::AffineTransform placement, mapping;
        double width = 0, height = 0;
    };
    std::optional<SharpBox> sharpBox;
    bool grayMask = false;                     // a one-channel mask, shown as opaque gray
    // Enlarged with the processor's high-quality filter instead (Lanczos taps
    // when the placement keeps the axes, Catmull-Rom when it turns them).
    bool highQuality = false;
    // Lanczos taps widened along x and y by the texture pixels per output
    // pixel there (at least 1), as the processor's filter reaches when it reduces.
    double lanczosReachX = 1, lanczosReachY = 1;
    // Below 1: the box's coverage and this opacity scale the raster as one
    // 8-bit factor (withOpacity on a raster folds into it).
    double opacity = 1;
    // A part of the texture standing for the raster, as a texture of that
    // part alone would: the box starts at texel (windowX, windowY) and
    // samples repeat the part's edge pixels. A width of 0: the whole texture.
    int64_t windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
};

// Per-channel tables: 256 outputs (0...1) of red, then green, then blue,
// looked up by the 8-bit level of the straight colour.
using GpuCurveTables = std::array<float, 768>;

// A colour cube: size³ entries of straight RGB (0...1), red fastest, then
// green, then blue; looked up with trilinear interpolation.
struct GpuColorCube {
    int size = 33;
    std::vector<float> rgb; // size³ × 3
};

class GpuImage {
public:
    enum class Op : uint8_t {
        empty, constant, raster, blend, maskedByRed, maskedByAlpha, opacity, opaque, redToGray, cube, curves, crop, kernel,
        neighbourhood, alphaOne,
    };

    // Transparent everywhere.
    GpuImage();
    static GpuImage constant(float r, float g, float b, float a);
    static GpuImage raster(GpuPlacedRaster placed);

    // This image drawn over `background` with the mode (Normal: source-over).
    GpuImage blendedOver(const GpuImage& background, gfx::BlendMode mode) const;
    // This image where the mask's red channel is 1, `background` where it is 0, mixed between;
    // `scale` multiplies the mask in the same step (an opacity folded in).
    GpuImage maskedByRed(const GpuImage& mask, const GpuImage& background = GpuImage(), double scale = 1) const;
    // This image cut by the mask's red channel, scaled by `scale`: on a
    // placed raster with no opacity of its own the mask's level joins its
    // edge coverage and then the scale in 8-bit steps, as the processor
    // draws a raster into a clip; else maskedByRed.
    GpuImage cutByRed(const GpuImage& mask, double scale = 1) const;
    // The same by the mask's alpha.
    GpuImage maskedByAlpha(const GpuImage& mask, const GpuImage& background = GpuImage()) const;
    // Alpha scaled by opacity; 1 or more (or not a number) returns this image.
    // On a placed raster the opacity joins its edge coverage in one step.
    GpuImage withOpacity(double opacity) const;
    // Alpha 1 everywhere, the straight colour kept (black where transparent).
    GpuImage opaque() const;
    // Alpha 1 everywhere, the colour values kept as they are (a premultiplied
    // colour taken as straight: what is opaque stays the same).
    GpuImage withAlphaOne() const;
    // The red channel copied into green and blue.
    GpuImage redAsGray() const;
    GpuImage withColorCube(std::shared_ptr<const GpuColorCube> cube) const;
    GpuImage withCurves(std::shared_ptr<const GpuCurveTables> tables) const;
    // Transparent outside the rectangle (output pixels); a pixel its edge
    // cuts keeps the share inside, in 8-bit steps.
    GpuImage croppedTo(const gfx::Rect& rect) const;
    // This image with the pass run over it (needs the 8-bit intermediate format).
    GpuImage withKernel(std::shared_ptr<const GpuKernelPass> pass) const;
    // This image through a pass that reads around each pixel (needs the
    // 8-bit intermediate format).
    GpuImage withNeighbourhoodPass(std::shared_ptr<const GpuNeighbourhoodPass> pass) const;

    Op op() const;
    bool isEmpty() const { return op() == Op::empty; }
    // The same recipe object (not a comparison of pixels).
    bool isSameAs(const GpuImage& other) const { return node_ == other.node_; }

    struct Node;
    const Node* node() const { return node_.get(); }

private:
    explicit GpuImage(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

struct GpuImage::Node {
    Op op = Op::empty;
    std::array<GpuImage, 3> inputs{}; // a, b, c as the op reads them
    int inputCount = 0;
    gfx::BlendMode mode = gfx::BlendMode::normal;
    double amount = 1;
    std::array<float, 4> colour{};
    gfx::Rect rect;
    GpuPlacedRaster placed;
    std::shared_ptr<const GpuColorCube> cube;
    std::shared_ptr<const GpuCurveTables> curves;
    std::shared_ptr<const GpuKernelPass> kernel;
    std::shared_ptr<const GpuNeighbourhoodPass> neighbourhood;
};

} // namespace lv::gpu
