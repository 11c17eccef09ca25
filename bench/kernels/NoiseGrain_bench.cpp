// Add Noise and film grain: no peer computes these noise fields.
#include "KernelBench.h"

#include "kernels/noise/GrainVignette.h"
#include "kernels/noise/NoiseKernels.h"

#include <cstring>

namespace lv::bench {
namespace {

using namespace lv::kernels;

void noise(Cores c, bool gaussian, bool mono)
{
    onCores(c, [&] {
        forRowBands(kHeight, [&](uint64_t y, uint64_t rows) {
            NoiseSettings s;
            s.gaussian = gaussian, s.monochromatic = mono, s.amount = 25, s.seed = 99;
            s.originY = static_cast<int32_t>(y);
            addNoise(rowBand(workPicture().buffer(), y, rows), s);
        });
    });
}

const Registrar registrar([] {
    registerBench("noise-uniform", "lithovanta", [] { restoreWorkPicture(); }, [](Cores c) { noise(c, false, false); });
    registerBench("noise-gaussian", "lithovanta", [] { restoreWorkPicture(); }, [](Cores c) { noise(c, true, false); });
    registerBench("noise-gaussian-mono", "lithovanta", [] { restoreWorkPicture(); }, [](Cores c) { noise(c, true, true); });
    registerBench("filmGrain", "lithovanta", [] { restoreWorkPicture(); }, [](Cores c) {
        onCores(c, [] {
            forRowBands(kHeight, [](uint64_t y, uint64_t rows) {
                FilmGrainSettings s;
                s.seed = 7, s.amount = 40, s.size = 2.5, s.roughness = 50;
                s.originY = static_cast<double>(y);
                addFilmGrain(rowBand(workPicture().buffer(), y, rows), s);
            });
        });
    });
});

} // namespace
} // namespace lv::bench
