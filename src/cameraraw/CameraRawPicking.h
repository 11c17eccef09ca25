#pragma once
// The rules behind the Camera Raw Filter's clicks and drags on the canvas,
// as pure functions the session's canvas operations call with the pixel they
// sampled: white balance from a neutral colour, the defringe picker, the
// colour readout, the targeted adjustment of a curve region, curve point or
// mixer bands, the point-colour picker and the upright guides.

#include "cameraraw/CameraRawSettings.h"

#include <array>
#include <cstdint>
#include <optional>

namespace lv {

// A premultiplied RGBA8 pixel as sampled; alpha 0 gives no sample.
struct CameraRawPixel {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// What a preview pixel says about its colour (channels unpremultiplied,
// encoded, 0..1).
struct CameraRawPreviewSample {
    double luminance = 0; // Rec. 709 weights on the encoded values
    double hue = 0;       // degrees, 0 for a gray
    double saturation = 0;
    double lightness = 0;
    double red = 0, green = 0, blue = 0;
};
std::optional<CameraRawPreviewSample> previewSample(CameraRawPixel pixel);

// The readout's levels 0..255 (the unpremultiplied value rounded to the
// nearest level); none for a transparent pixel.
std::optional<std::array<int, 3>> cameraRawReadout(CameraRawPixel pixel);

// Temperature and tint whose gains turn the colour into a gray; none when a
// channel is at (or near) zero or the equations have no solution.
struct CameraRawBalance {
    double temperature = 0, tint = 0;
};
std::optional<CameraRawBalance> neutralWhiteBalanceLinear(double red, double green, double blue);
std::optional<CameraRawBalance> neutralWhiteBalance(double red, double green, double blue); // sRGB-encoded

// The optics with the purple or the green fringe range set around the hue
// (degrees) of the clicked colour, the amount raised to 50 when it was 0.
CameraRawOpticsSettings defringingAt(const CameraRawOpticsSettings& optics, double hue);

// One step of a targeted-adjustment drag: the settings at the press changed
// by the vertical movement since then (0.35 a document pixel upwards).
struct CameraRawDrag {
    double startY = 0;
    CameraRawSettings settings; // at the press
    double tone = 0;            // luminance of the pressed preview pixel
    double hue = 0;             // its hue in degrees
};
struct CameraRawDragTarget {
    bool curve = false; // takes precedence over the mixer
    bool mixer = false;
    CameraRawCurvePage curvePage = CameraRawCurvePage::parametric;
    CameraRawPointChannel pointChannel = CameraRawPointChannel::rgb;
    CameraRawMixerTab mixerTab = CameraRawMixerTab::hue;
};
CameraRawSettings draggedSettings(const CameraRawDrag& drag, const CameraRawDragTarget& target, double y);

// A pick with the point-colour picker. `target` is the colour the user chose
// to re-target (shifts kept, ranges and the range view reset), or -1: then
// the pick adds a new colour while there are fewer than eight. The result
// names the colour picked (to be shown as the selected one), or -1 when the
// pick added nothing.
struct CameraRawPointPick {
    CameraRawMixerSettings mixer;
    int pickedIndex = -1;
};
CameraRawPointPick pickingPointColor(const CameraRawMixerSettings& mixer, int target,
                                     const CameraRawPreviewSample& sample);

// A finished guide added to the geometry, which turns to guided upright. A
// guide too short to count is kept out (it would be dropped on storing).
CameraRawGeometrySettings addingGuide(const CameraRawGeometrySettings& geometry, const CameraRawGeometryGuide& guide);

} // namespace lv
