#pragma once
// The Camera Raw geometry: keystone (vertical, horizontal), rotation, aspect,
// scale and offsets as one perspective map of the picture's rectangle onto
// four corners; guided upright from lines drawn on the picture; and the
// constrain crop that trims the empty border and fits the rest back into the
// frame. The output always has the input's size; parts of the frame the
// picture does not cover are transparent.

#include "cameraraw/CameraRawSettings.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/PerspectiveWarp.h"

#include <array>
#include <optional>
#include <vector>

namespace lv {

// Corners top-left, top-right, bottom-right, bottom-left, with the origin at
// the picture's bottom-left corner and y upwards (so the unchanged picture
// gives (0, H), (W, H), (W, 0), (0, 0)).
using CameraRawCorners = std::array<gfx::Point, 4>;
CameraRawCorners perspectiveCorners(const CameraRawGeometrySettings& g, double width, double height, double vertical,
                                    double horizontal, double rotate);

// What the guides add to vertical, horizontal and rotate. A guide is a line,
// not an arrow: drawn either way it gives the same correction. The first
// guide levels the picture (its tilt, folded into ±45°); the second, if any,
// adds a keystone of 25 whose sign follows the way the line leans, to
// vertical for a steep line and to horizontal otherwise.
struct CameraRawGuidedCorrection {
    double vertical = 0, horizontal = 0, rotate = 0;
    friend bool operator==(const CameraRawGuidedCorrection&, const CameraRawGuidedCorrection&) = default;
};
CameraRawGuidedCorrection guidedCorrection(const std::vector<CameraRawGeometryGuide>& guides);

// The map from output pixel positions (top-left origin) to source pixel
// positions for the given corners on a W × H picture; none for corners that
// make no usable map.
std::optional<gfx::Homography> cameraRawOutputToSource(const CameraRawCorners& corners, double width, double height);

// The picture through the geometry; the input itself when the geometry
// changes nothing. Fails only when a bitmap cannot be made.
Expected<gfx::ImageRef, gfx::ImageError> applyCameraRawGeometry(const gfx::ImageRef& image,
                                                                const CameraRawGeometrySettings& geometry);
// The warp alone (no Constrain Crop) into a new bitmap the caller may keep
// drawing into; none when the geometry changes nothing.
Expected<std::optional<gfx::Bitmap>, gfx::ImageError> warpCameraRawGeometry(const gfx::ImageRef& image,
                                                                             const CameraRawGeometrySettings& geometry);

} // namespace lv
