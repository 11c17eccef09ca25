#pragma once
// Where a layer's raster lies in the document: a box in document pixels
// (origin = top-left corner of the unrotated box), a clockwise rotation in
// degrees about the box centre, two mirror flags applied to the raster inside
// the box, and the resampling quality used when the raster is drawn at another
// size. The same value places a mask with its own placement and frames a
// group during a free transform.

#include "platform/base/StoredJson.h"
#include "platform/gfx/Geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace lv {

// Stored and shown by its raw value; the case order is the picker's order.
enum class LayerSampling : uint8_t {
    nearest, // "Nearest": no interpolation; masks drawn without antialiasing
    smooth,  // "Smooth": low-quality interpolation
    high,    // "High quality": high quality when enlarged, low when reduced
};

inline constexpr std::array<LayerSampling, 3> allLayerSamplings = {
    LayerSampling::nearest, LayerSampling::smooth, LayerSampling::high};

std::string_view rawValue(LayerSampling sampling);
// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<LayerSampling> parseLayerSampling(std::string_view raw);

// Limits of a usable transform: sides 1 to 300,000 pixels, origin within
// ±1,000,000 on each axis.
inline constexpr double maxTransformSide = 300'000;
inline constexpr double maxTransformOrigin = 1'000'000;

struct LayerTransform {
    gfx::Point origin;
    gfx::Size size;
    double rotation = 0; // degrees, clockwise on screen; any finite value, never normalised
    bool flipX = false;
    bool flipY = false;
    LayerSampling sampling = LayerSampling::high;

    // The box's centre.
    gfx::Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
    // The rotation in radians, reduced by fmod (keeping the sign).
    double radians() const;

    // Maps raster pixels (pixelWidth × pixelHeight, y down) into the document.
    // With 1 × 1 it maps the unit square onto the box.
    gfx::AffineTransform affineTransform(double pixelWidth = 1, double pixelHeight = 1) const;
    // Top-left, top-right, bottom-right, bottom-left of the rotated box; the
    // flags do not reorder them.
    std::array<gfx::Point, 4> corners() const;
    // The document point at unit box coordinates (u, v); flags not applied.
    gfx::Point documentPoint(double u, double v) const;
    // True inside the rotated box, border included.
    bool contains(gfx::Point p) const;
    // Finite numbers, sides 1 to 300,000, |origin| at most 1,000,000.
    bool isValid() const;
    // Every field but the sampling equal.
    bool hasSameGeometry(const LayerTransform& other) const;

    // This transform, which depends on a layer's box, carried along when that
    // box changes from `oldLayer` to `newLayer`, keeping its position, size,
    // angle and mirroring relative to the box.
    LayerTransform followingLayerChange(const LayerTransform& oldLayer, const LayerTransform& newLayer) const;

    // Splits a shear-free map of the unit square into fields. The result keeps
    // the reference's flipX and sampling and lies within 180 degrees of its
    // rotation, so a transform that turned several times keeps its winding.
    static LayerTransform fromAffine(const gfx::AffineTransform& unitSquareMap, const LayerTransform& reference);

    // All six fields equal (numbers by value: a NaN field is never equal).
    friend bool operator==(const LayerTransform&, const LayerTransform&) = default;
};

// True when every number is finite (true for none).
bool allFinite(std::initializer_list<double> values);

// Stored form: an object with exactly "origin" [x, y], "size" [w, h],
// "rotation", "flipX", "flipY" and "sampling", all required when read. Reading
// checks types only; callers test isValid() where it matters. Writing refuses
// a number that is not finite, naming its key.
StoredJson toJson(const LayerTransform& transform);
Expected<LayerTransform, std::string> layerTransformFromJson(const nlohmann::json& json);

nlohmann::json toJson(LayerSampling sampling);
Expected<LayerSampling, std::string> layerSamplingFromJson(const nlohmann::json& json);

} // namespace lv
