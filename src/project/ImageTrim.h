#pragma once
// Trim: the canvas shrinks to the smallest rectangle that still holds all
// content of the flattened picture, judged by transparency or by the colour of
// a corner pixel, on the chosen sides. Nothing to keep, or no side chosen, is
// no error: the result is absent and the document stays as it is.

#include "model/ProjectManifest.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "project/DocumentOperationError.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lv {

// What counts as empty; raw values are the names shown.
enum class TrimBasedOn : uint8_t { transparentPixels, topLeftPixelColor, bottomRightPixelColor };
inline constexpr std::array<TrimBasedOn, 3> allTrimBases = {
    TrimBasedOn::transparentPixels, TrimBasedOn::topLeftPixelColor, TrimBasedOn::bottomRightPixelColor};
std::string_view rawValue(TrimBasedOn basedOn); // "Transparent Pixels", "Top Left Pixel Color", "Bottom Right Pixel Color"

struct TrimOptions {
    TrimBasedOn basedOn = TrimBasedOn::transparentPixels;
    bool top = true, bottom = true, left = true, right = true;
    // Largest difference per byte from the reference colour (colour criteria).
    uint8_t tolerance = 0;
};

class ImageTrim {
public:
    ImageTrim() = delete;

    // The rectangle to keep, in the picture's pixels (origin top left);
    // absent when nothing has content, no side is chosen or nothing can be
    // judged. Colour criteria compare premultiplied bytes, alpha included.
    static std::optional<gfx::IntRect> trimmedRect(const gfx::Image& picture, const TrimOptions& options);

    // The snapshot cut to the rectangle that `flattened` (the snapshot's
    // flattened picture) calls for: absent when there is none, the same
    // snapshot when it is the whole canvas, otherwise every layer and guide
    // moved by the rectangle's origin. Errors of the canvas resizer.
    static Expected<std::optional<ProjectSnapshot>, DocumentOperationError>
    trimmed(const ProjectSnapshot& snapshot, const gfx::Image& flattened, const TrimOptions& options);
};

} // namespace lv
