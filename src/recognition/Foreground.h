#pragma once
// Foreground instances of a picture, found on a reduced copy: a saliency map
// with a border-contrast prior seeds a graph-cut segmentation, and the
// foreground's connected components are the instances. The stand-in is
// classical (no learned model): it finds objects that stand out from their
// surroundings in colour and fails on low contrast and cluttered scenes.
// Pure functions of their arguments, for background threads; every long step
// checks the stop token.

#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/PixelView.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace lv::recognition {

struct RecognitionError {
    enum class Code : uint8_t { noSubject, cancelled, memory, render };
    Code code = Code::render;
    std::string message;
    static RecognitionError noSubject();
    static RecognitionError cancelled();
    static RecognitionError memory();
};

inline constexpr const char* noSubjectMessage =
    "No foreground subject was detected in this layer. Try an image with a more distinct subject.";

// The longer side of the copy the segmentation works on: the graph cut's cost
// grows with its pixels, and the edges come back from the full picture when
// the mask is brought up to size.
inline constexpr int reducedSide = 640;

// A reduced copy of a picture: colour (blue, green, red) and alpha, 8 bits
// each, rows packed; `scale` is reduced pixels per picture pixel.
struct ReducedPicture {
    int width = 0, height = 0;
    int fullWidth = 0, fullHeight = 0;
    double scale = 1;
    std::vector<uint8_t> bgr;
    std::vector<uint8_t> alpha;
    uint64_t fingerprint = 0; // of the reduced pixels, for caching by content
};

// Reduces a premultiplied RGBA picture so that its longer side is at most
// `side`; never copies the picture at its full size.
Expected<ReducedPicture, RecognitionError> reducePicture(const gfx::PixelView& picture, int side = reducedSide);

// Instance labels over the reduced picture: 0 background, 1 … count.
struct ForegroundInstances {
    int width = 0, height = 0;
    int count = 0;
    std::vector<uint8_t> labels;
};

// The foreground instances; noSubject when the foreground is empty or covers
// almost all of the picture.
Expected<ForegroundInstances, RecognitionError> findForegroundInstances(const ReducedPicture& picture,
                                                                        std::stop_token stop = {});

// The same through a one-entry cache keyed by the reduced picture's content,
// so repeated clicks on an unchanged picture segment it once.
Expected<ForegroundInstances, RecognitionError> cachedForegroundInstances(const ReducedPicture& picture,
                                                                          std::stop_token stop = {});

// A reduced 0/255 mask brought to the picture's full size along the
// picture's own edges (guided filter); a soft gray image.
Expected<gfx::ImageRef, RecognitionError> upsampleAlongEdges(const std::vector<uint8_t>& mask, const ReducedPicture& reduced,
                                                             const gfx::Image& picture);

} // namespace lv::recognition
