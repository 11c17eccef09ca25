/*
 * Maps between a layer's raster or box and the document, and turns an affine matrix back into a
 * box with rotation and flips. The box is stored unrotated, and rotation happens about its centre,
 * so the point methods work on offsets from the centre. followingLayerChange joins both
 * directions: it builds matrices with affineTransform, combines them and hands the result to
 * fromAffine.
 */
#include "model/LayerTransform.h"

#include <cmath>
#include <numbers>

namespace lv {

namespace {

// Turns (1, 0) by 90° into (0, 1), which is clockwise on screen where y points down.
gfx::Point rotate(gfx::Point v, double cs, double sn) { return {v.x * cs - v.y * sn, v.x * sn + v.y * cs}; }

} // namespace

std::string_view rawValue(LayerSampling sampling)
{
    switch (sampling) {
    case LayerSampling::nearest: return "Nearest";
    case LayerSampling::smooth: return "Smooth";
    case LayerSampling::high: return "High quality";
    }
    return "High quality";
}

std::optional<LayerSampling> parseLayerSampling(std::string_view raw)
{
    for (LayerSampling s : allLayerSamplings)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

// Whole turns are removed in degrees, before the conversion, so large rotations lose no precision
// to π. The sign stays: −450 becomes −90.
double LayerTransform::radians() const
{
    return std::fmod(rotation, 360.0) * std::numbers::pi / 180.0;
}

// The chain below applies to a point in the order written. With a 100×50 raster in an unrotated,
// unflipped 200×100 box, pixel (0, 0) goes to (−50, −25), then (−100, −50), then to the box's
// origin. Both pixel sizes must be nonzero, as they are divisors.
gfx::AffineTransform LayerTransform::affineTransform(double pixelWidth, double pixelHeight) const
{
    const double fx = flipX ? -1.0 : 1.0, fy = flipY ? -1.0 : 1.0;
    const gfx::Point c = center();
    // Outermost step first: translate to the centre, rotate, scale, centre the raster.
    return gfx::AffineTransform::translation(-pixelWidth / 2, -pixelHeight / 2)
        .concatenating(gfx::AffineTransform::scale(fx * size.width / pixelWidth, fy * size.height / pixelHeight))
        .concatenating(gfx::AffineTransform::rotation(radians()))
        .concatenating(gfx::AffineTransform::translation(c.x, c.y));
}

// The order goes round the box from its minimum x and y corner before rotation; flips do not
// change it.
std::array<gfx::Point, 4> LayerTransform::corners() const
{
    const double t = radians(), cs = std::cos(t), sn = std::sin(t);
    const gfx::Point c = center();
    const double hw = size.width / 2, hh = size.height / 2;
    return {c + rotate({-hw, -hh}, cs, sn), c + rotate({hw, -hh}, cs, sn), c + rotate({hw, hh}, cs, sn),
            c + rotate({-hw, hh}, cs, sn)};
}

gfx::Point LayerTransform::documentPoint(double u, double v) const
{
    const double t = radians();
    return center() + rotate({(u - 0.5) * size.width, (v - 0.5) * size.height}, std::cos(t), std::sin(t));
}

bool LayerTransform::contains(gfx::Point p) const
{
    const double t = radians();
    // Turning the point back by the opposite angle allows a plain test against the unrotated box,
    // whose edges count as inside.
    const gfx::Point d = rotate(p - center(), std::cos(-t), std::sin(-t));
    return std::fabs(d.x) <= size.width / 2 && std::fabs(d.y) <= size.height / 2;
}

bool LayerTransform::isValid() const
{
    return allFinite({origin.x, origin.y, size.width, size.height, rotation}) && size.width >= 1 &&
           size.width <= maxTransformSide && size.height >= 1 && size.height <= maxTransformSide &&
           std::fabs(origin.x) <= maxTransformOrigin && std::fabs(origin.y) <= maxTransformOrigin;
}

// Leaves out sampling, which changes how pixels are drawn but not where.
bool LayerTransform::hasSameGeometry(const LayerTransform& o) const
{
    return origin == o.origin && size == o.size && rotation == o.rotation && flipX == o.flipX && flipY == o.flipY;
}

LayerTransform LayerTransform::followingLayerChange(const LayerTransform& oldLayer,
                                                    const LayerTransform& newLayer) const
{
    if (oldLayer == newLayer) return *this;
    if (oldLayer.size == newLayer.size && oldLayer.rotation == newLayer.rotation &&
        oldLayer.flipX == newLayer.flipX && oldLayer.flipY == newLayer.flipY) {
        // A plain move: shift exactly, without a round trip through the affine path.
        LayerTransform moved = *this;
        moved.origin = origin + (newLayer.origin - oldLayer.origin);
        return moved;
    }
    const auto inverseOld = oldLayer.affineTransform().inverted();
    // A degenerate box has no inverse: there is nothing to be relative to.
    if (!inverseOld) return *this;
    // Read in order: this box to the document, from there into the old layer's own frame, then out
    // through the new layer. Whatever sat at the old layer's centre ends at the new one's.
    const gfx::AffineTransform m =
        affineTransform().concatenating(*inverseOld).concatenating(newLayer.affineTransform());
    return fromAffine(m, *this);
}

// Expects a matrix that maps the unit square to the document. A box cannot hold shear, which can
// arise when a layer is stretched while this box is turned against it; the x axis and the centre
// are then kept and the slant is dropped.
LayerTransform LayerTransform::fromAffine(const gfx::AffineTransform& m, const LayerTransform& reference)
{
    const double s = reference.flipX ? -1.0 : 1.0;
    // A horizontal flip negates the first column, so undoing the reference's flip first keeps it
    // from being read as a half turn.
    const double phi = std::atan2(s * m.b, s * m.a);
    const gfx::Point centre = m.apply(gfx::Point{0.5, 0.5});
    const double width = std::hypot(m.a, m.b);
    // The part of the second column at right angles to the rotated x axis. Its size is the height,
    // and a negative sign means mirrored, which goes into flipY because flipX is taken from the
    // reference.
    const double e = m.d * std::cos(phi) - m.c * std::sin(phi);
    const double height = std::fabs(e);

    LayerTransform out;
    out.origin = {centre.x - width / 2, centre.y - height / 2};
    out.size = {width, height};
    const double degrees = phi * 180.0 / std::numbers::pi;
    // atan2 gives at most half a turn either way, so whole turns are added to land nearest the
    // reference: −5° with a reference of 350° becomes 355°.
    const double turns = std::round((reference.rotation - degrees) / 360.0); // halves away from zero
    out.rotation = degrees + 360.0 * turns;
    out.flipX = reference.flipX;
    out.flipY = e < 0;
    out.sampling = reference.sampling;
    return out;
}

bool allFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace lv
