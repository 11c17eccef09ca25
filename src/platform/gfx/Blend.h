#pragma once
// The blend modes of the drawing layer and the row kernels that apply them to
// 8-bit premultiplied RGBA pixels (bytes R, G, B, A, sRGB-encoded).
//
// Every mode uses one compositing rule (the formulas are written out once,
// beside the kernels, in BlendKernels.inl). The first 24 modes are the layer
// blend modes in the order layers store them; `copy` replaces the destination.

#include <cstdint>
#include <string_view>

namespace lv::gfx {

enum class BlendMode : uint8_t {
    normal,
    darken,
    multiply,
    colorBurn,
    linearBurn,
    lighten,
    screen,
    colorDodge,
    linearDodge,
    overlay,
    softLight,
    hardLight,
    vividLight,
    linearLight,
    pinLight,
    hardMix,
    difference,
    exclusion,
    subtract,
    divide,
    hue,
    saturation,
    color,
    luminosity,
    copy, // the source replaces the destination (shaded by coverage and alpha)
};

inline constexpr int blendModeCount = 25;

// A short English name for messages and benchmark labels.
std::string_view blendModeName(BlendMode mode);

// Blends `count` source pixels into `dst`. The source is first scaled by
// coverage[i] × alpha / 255² (coverage may be null: 255 everywhere); the result
// is then
//   copy:   dst × (1 − c) + scaled source × c, c = coverage × alpha, the source taken at full
//           strength inside the shape (c = coverage only scales where the shape is partial)
//   others: the compositing rule of the mode with the scaled source.
// Pixels whose colour exceeds their alpha are not valid; they give some result
// in 0..255, never an overflow.
// `dst` and `src` may not overlap.
void blendRow(BlendMode mode, uint8_t* dst, const uint8_t* src, int count,
              const uint8_t* coverage = nullptr, uint8_t alpha = 255);

// Blends into an 8-bit gray destination without alpha (an opaque backdrop). The
// source is premultiplied RGBA as above; its colour is turned to gray with the
// Rec. 709 weights first.
void blendRowGray(BlendMode mode, uint8_t* dst, const uint8_t* src, int count,
                  const uint8_t* coverage = nullptr, uint8_t alpha = 255);

// The same result for one pixel, computed plainly in double precision from the
// formulas: the reference the vectorised kernels are tested against.
void blendPixelReference(BlendMode mode, const uint8_t dst[4], const uint8_t src[4], uint8_t out[4]);

// Which instruction set the kernels run with on this machine ("avx512", "avx2" or "sse2").
std::string_view blendKernelTarget();

} // namespace lv::gfx
