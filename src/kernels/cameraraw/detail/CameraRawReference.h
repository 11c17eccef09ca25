#pragma once
// The plain per-pixel forms of the Camera Raw passes and of the lens
// distortion resampling: test oracles, not used by the program. They live in
// the library because they are built from the passes' own stages (the same
// per-pixel steps, run without the tables and vector runs); the kernel tests
// hold the passes to them byte for byte.

#ifndef LV_INSIDE_lv_kernels
#error "a private header of lv_kernels: include it from the library's own sources only"
#endif

#include "kernels/cameraraw/CameraRawCurveMixer.h"
#include "kernels/cameraraw/CameraRawDetail.h"
#include "kernels/cameraraw/CameraRawOptics.h"
#include "kernels/cameraraw/CameraRawPresence.h"
#include "kernels/cameraraw/CameraRawTone.h"
#include "platform/gfx/PixelView.h"

namespace lv::kernels::reference {

// Plain per-pixel forms: the basic pass working out every channel afresh
// instead of through its per-alpha tables, and both passes without the run
// (vector) form; tests hold the passes to them byte for byte.
void cameraRawBasicPass(gfx::MutablePixelView pixels, const CameraRawBasicParams& params) noexcept;
void cameraRawCalibrationPass(gfx::MutablePixelView pixels, const CameraRawCalibrationParams& params) noexcept;

// The plain per-pixel form; tests hold the pass to it byte for byte.
void cameraRawCurveMixerPass(gfx::MutablePixelView pixels, const CameraRawCurveMixerParams& params) noexcept;

// The per-pixel form (the work planes are the same); tests hold the pass to
// it byte for byte.
void cameraRawPresencePass(gfx::MutablePixelView pixels, const CameraRawPresenceParams& params) noexcept;

// The per-pixel form; tests hold the pass to it byte for byte.
void cameraRawOpticsPass(gfx::MutablePixelView pixels, const CameraRawOpticsParams& params) noexcept;

// The plain per-pixel form: the luminance noise reduction walked pixel by
// pixel in row order over one plane updated in place (the pass runs the same
// recurrence in parallel tiles), the other stages without the run (vector)
// form. Tests hold the two to each other byte for byte.
void cameraRawDetailPass(gfx::MutablePixelView pixels, const CameraRawDetailParams& params) noexcept;

// Lens distortion:
// The plain per-pixel form, serial; tests hold the two to each other byte for
// byte.
void resampleLensDistortion(gfx::PixelView source, gfx::MutablePixelView destination, double k) noexcept;

} // namespace lv::kernels::reference
