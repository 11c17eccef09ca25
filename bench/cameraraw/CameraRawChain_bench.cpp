// The Camera Raw development chain as the engine runs it for a full-size
// render with every section in use: calibration, basic tone, curve/mixer/
// grading, presence, film grain, optics, detail. No peer library computes
// these functions, so the figures stand alone; each pass is also measured by
// itself to show where the time goes. The chain is measured as a preview loop
// runs it, reusing the work memory of the previous render, and cold, as a
// one-off render that takes fresh memory for every pass.
#include "kernels/KernelBench.h"
#include "platform/gfx/PixelView.h"

#include "kernels/cameraraw/CameraRawCurveMixer.h"
#include "kernels/cameraraw/CameraRawDetail.h"
#include "kernels/cameraraw/CameraRawOptics.h"
#include "kernels/cameraraw/CameraRawPresence.h"
#include "kernels/cameraraw/CameraRawTone.h"
#include "kernels/cameraraw/CameraRawWorkspace.h"
#include "kernels/noise/GrainVignette.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace lv::bench {
namespace {

using namespace lv::kernels;

// Settings a photographer might use, with every section changing pixels.
struct Settings {
    CameraRawCalibrationParams calibration;
    CameraRawBasicParams basic;
    std::array<float, 256> master{}, red{}, green{}, blue{};
    std::array<float, 24> mixer{};
    std::array<CameraRawPointColorParams, 2> points{};
    std::array<CameraRawGradeWheelParams, 4> wheels{};
    CameraRawCurveMixerParams curve;
    CameraRawPresenceParams presence;
    FilmGrainSettings grain;
    CameraRawOpticsParams optics, profileOptics;
    CameraRawDetailParams detail;

    Settings()
    {
        calibration.shadowTint = 8, calibration.redHue = 12, calibration.greenSaturation = -10,
        calibration.blueHue = -6;
        const double t = 0.15, n = -0.05; // temperature 15, tint −5
        basic.gainRed = 1 + 0.35 * t + 0.15 * n, basic.gainGreen = 1 - 0.3 * n, basic.gainBlue = 1 - 0.35 * t + 0.15 * n;
        basic.exposure = 0.3, basic.contrast = 20, basic.highlights = -40, basic.shadows = 35, basic.whites = 10,
        basic.blacks = -10, basic.vibrance = 25, basic.saturation = 5;
        for (int i = 0; i < 256; ++i) {
            const float x = float(i) / 255.0f;
            master[i] = x + 0.08f * std::sin(6.2831853f * x) * 0.5f * (1 - x); // a gentle S
            red[i] = std::min(1.0f, x * 1.02f);
            green[i] = x;
            blue[i] = std::pow(x, 1.05f);
        }
        mixer[1] = 0.1f, mixer[5] = -0.15f;         // hue: oranges, blues
        mixer[8 + 4] = -0.2f, mixer[8 + 5] = 0.25f; // saturation: aquas, blues
        mixer[16 + 3] = -0.1f;                      // luminance: greens
        points[0] = {30.0f / 360, 0.5f, 0.6f, 0.0f, -0.1f, 0.1f, 30.0f / 360, 0.4f, 0.4f};
        points[1] = {210.0f / 360, 0.6f, 0.4f, 0.1f, 0.2f, 0.0f, 30.0f / 360, 0.4f, 0.4f};
        wheels[0] = {190.0f / 360, 0.15f, 0.0f};
        wheels[2] = {35.0f / 360, 0.12f, 0.05f};
        wheels[3] = {0.0f, 0.0f, 0.02f};
        curve.masterCurve = master.data(), curve.redCurve = red.data(), curve.greenCurve = green.data(),
        curve.blueCurve = blue.data(), curve.refine = 0.1, curve.blending = 0.5, curve.balance = 0.0,
        curve.mixer = mixer.data(), curve.pointCount = 2, curve.points = points.data(), curve.wheels = wheels.data();
        presence.texture = 20, presence.clarity = 15, presence.dehaze = 10, presence.glow = 20,
        presence.vignetteAmount = -20;
        grain.seed = 7, grain.amount = 20, grain.size = 25.0 / 100 * 19.5 + 0.5, grain.roughness = 50;
        // Lens vignetting set by hand; the lens profile (which also turns on
        // the distortion resampling) is measured as a variant of the chain.
        optics.removeChromaticAberration = true, optics.purpleAmount = 30, optics.vignetteAmount = 20;
        profileOptics = optics;
        profileOptics.enableLensProfile = true, profileOptics.profileVignetting = 100;
        profileOptics.distortionAmount = 0.35 * (0.0 + 100.0) / 100.0;
        detail.sharpenAmount = 40, detail.noiseLuminance = 20, detail.noiseColor = 25;
    }
};

const Settings& settings()
{
    static const Settings s;
    return s;
}

// The grain kernel works on whatever buffer it is given; the engine hands it
// row bands whose noise origin follows the band (exact at scale 1).
void grainInBands(gfx::MutablePixelView px, const FilmGrainSettings& g)
{
    forRowBands(px.height, [&](uint64_t first, uint64_t rows) {
        FilmGrainSettings band = g;
        band.originY = g.originY + double(first) * g.scale;
        addFilmGrain(rowBand(px, first, rows), band);
    });
}

// The work memory an engine keeps from one preview to the next.
CameraRawWorkspace& workspace()
{
    static CameraRawWorkspace w;
    return w;
}

void calibration() { cameraRawCalibrationPass(workPicture().buffer(), settings().calibration); }
void basic() { cameraRawBasicPass(workPicture().buffer(), settings().basic); }
void curveMixer() { cameraRawCurveMixerPass(workPicture().buffer(), settings().curve); }
void presence() { cameraRawPresencePass(workPicture().buffer(), settings().presence, workspace()); }
void grain() { grainInBands(workPicture().buffer(), settings().grain); }
void optics() { cameraRawOpticsPass(workPicture().buffer(), settings().optics, workspace()); }
void opticsWithProfile() { cameraRawOpticsPass(workPicture().buffer(), settings().profileOptics, workspace()); }
void detail() { cameraRawDetailPass(workPicture().buffer(), settings().detail, workspace()); }

// The chain as a preview loop runs it: the work memory of the last render
// is reused.
void chain()
{
    calibration();
    basic();
    curveMixer();
    presence();
    grain();
    optics();
    detail();
}

void chainWithProfile()
{
    calibration();
    basic();
    curveMixer();
    presence();
    grain();
    opticsWithProfile();
    detail();
}

// A one-off render: every pass takes fresh work memory and gives it back.
void chainCold(const CameraRawOpticsParams& optics)
{
    calibration();
    basic();
    curveMixer();
    cameraRawPresencePass(workPicture().buffer(), settings().presence);
    grain();
    cameraRawOpticsPass(workPicture().buffer(), optics);
    cameraRawDetailPass(workPicture().buffer(), settings().detail);
}

void chainColdPlain() { chainCold(settings().optics); }
void chainColdWithProfile() { chainCold(settings().profileOptics); }

void add(const char* op, void (*pass)())
{
    registerBench(op, "lithovanta", [] { restoreWorkPicture(); }, [pass](Cores c) { onCores(c, pass); });
}

const Registrar registrar([] {
    add("cameraRaw.chain", chain);
    add("cameraRaw.1.calibration", calibration);
    add("cameraRaw.2.basic", basic);
    add("cameraRaw.3.curveMixer", curveMixer);
    add("cameraRaw.4.presence", presence);
    add("cameraRaw.5.grain", grain);
    add("cameraRaw.6.optics", optics);
    add("cameraRaw.7.detail", detail);
    add("cameraRaw.chain+lensProfile", chainWithProfile);
    add("cameraRaw.chain.cold", chainColdPlain);
    add("cameraRaw.chain+lensProfile.cold", chainColdWithProfile);
    add("cameraRaw.6.optics+lensProfile", opticsWithProfile);
});

} // namespace
} // namespace lv::bench
