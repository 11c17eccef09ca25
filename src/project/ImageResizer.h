#pragma once
// Image Size: a whole snapshot scaled to a new pixel size and resolution.
// Every layer is drawn anew into pixels at its new place, its rotation and
// flips baked in, with the chosen sampling; masks, mask placements and guides
// follow. Since the pixels are new, layers no longer carry effects, text or
// shapes. A new size equal to the old one changes only the resolution.

#include "model/PixelBudget.h"
#include "model/ProjectManifest.h"
#include "platform/base/Expected.h"
#include "project/DocumentOperationError.h"

#include <cstdint>
#include <stop_token>

namespace lv {

class SerialWorker;

struct ImageSizeOptions {
    int64_t width = 0, height = 0;
    double resolution = 72;                     // pixels per inch, 1...9600
    LayerSampling sampling = LayerSampling::high; // all resampling, and every resized layer's
};

class ImageResizer {
public:
    ImageResizer() = delete;
    // The worker image resizing runs on.
    static SerialWorker& worker();

    // Errors: sizes, resolution, a layer box or the pixel totals out of range
    // (`tooLarge`); a picture missing from the snapshot (`missingImage`); a
    // bitmap that cannot be made (`render`); a stop request, checked before
    // each layer (`cancelled`).
    static Expected<ProjectSnapshot, DocumentOperationError> resize(const ProjectSnapshot& snapshot,
                                                                    const ImageSizeOptions& options,
                                                                    std::stop_token stop = {},
                                                                    int64_t pixelBudget = documentPixelBudget());
};

} // namespace lv
