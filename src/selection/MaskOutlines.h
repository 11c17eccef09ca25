#pragma once
// Selection outlines from pixel masks: every traced outline is a closed
// polygon on pixel corners whose non-zero fill is exactly the masked pixels.
// Pure functions of their arguments, for background jobs.

#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lv {

struct MaskOutlineError {
    enum class Code : uint8_t { tooDetailed, memory, render };
    Code code = Code::memory;
    std::string message;
};

inline constexpr const char* tooDetailedSelectionMessage =
    "That selection is too detailed to outline. Try a different Tolerance, or turn on Contiguous.";
inline constexpr const char* selectionMemoryMessage = "There isn\u2019t enough memory to make that selection.";

// The outline of the non-zero bytes of a width × height mask (rows of width
// bytes); none for a mask without such bytes, a zero side or a buffer of
// another size. Refuses more than 8,000,000 unit edges.
Expected<std::optional<gfx::Path>, MaskOutlineError> maskOutlinePath(std::span<const uint8_t> mask, int64_t width,
                                                                     int64_t height);

// Which samples of an image are inside: its alpha or its gray value, at or
// above 128, or below it (`dark`). The gray of a colour image is what it
// gives drawn over black into a gray bitmap (the Rec. 709 luminance of its
// premultiplied bytes); a gray image has no alpha and counts as opaque.
struct ThresholdRule {
    bool alpha = false;
    bool dark = false;
};
// The outline of the image's inside pixels, in its pixel space; none when no
// pixel is inside. The wand's edge limit is not its own: it refuses, as too
// detailed, only an outline of more points than a selection outline may
// have (maxOutlinePoints), which keeps a layer of noise from exhausting the
// memory.
Expected<std::optional<gfx::Path>, MaskOutlineError> thresholdOutlinePath(const gfx::Image& image, ThresholdRule rule);

} // namespace lv
