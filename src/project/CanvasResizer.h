#pragma once
// Canvas Size (and the cut of crop and trim): the canvas of a snapshot gets a
// new size and all content moves by one offset, given directly or derived
// from an anchor; no pixel is resampled. Growing with a fill colour adds a
// bottom layer "Canvas Extension" painting the new area. Moving the canvas
// changes nothing in how a layer looks, so layers keep their effects and
// their live text and shapes. Also the model of the Canvas Size dialog.

#include "model/PixelBudget.h"
#include "model/ProjectManifest.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "project/DocumentOperationError.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lv {

class SerialWorker;

// The unit sizes are entered in; raw values are the names shown.
enum class CanvasUnit : uint8_t { pixels, percent, inches, centimeters };
inline constexpr std::array<CanvasUnit, 4> allCanvasUnits = {CanvasUnit::pixels, CanvasUnit::percent,
                                                             CanvasUnit::inches, CanvasUnit::centimeters};
std::string_view rawValue(CanvasUnit unit); // "Pixels", "Percent", "Inches", "Centimeters"

// What the Canvas Size dialog edits.
struct CanvasSizeDraft {
    int64_t originalWidth = 0, originalHeight = 0;
    double resolution = 72;
    double width = 0, height = 0; // pixels, not rounded
    bool relative = false;        // entered values are added to the original size
    bool locked = false;          // width and height keep the original ratio
    CanvasUnit unit = CanvasUnit::pixels;

    // Sets a side from a value in the draft's unit (the other one too when locked).
    void setDimension(bool isWidth, double value);
    // Both sides finite and, rounded half away from zero, within 1...30000.
    bool isValid() const;
};

// The colour of the area a canvas grows by; each channel must be within 0...1.
struct CanvasExtensionColor {
    double red = 1, green = 1, blue = 1;
};

struct CanvasSizeOptions {
    int64_t width = 0, height = 0;
    // Where the old content sits: column anchor % 3 (left, centre, right), row
    // anchor / 3 (top, middle, bottom); 4 is the centre.
    int anchor = 4;
    std::optional<CanvasExtensionColor> fill; // absent: the new area stays transparent
    std::optional<gfx::Point> contentOffset;  // replaces the anchor when present
};

inline constexpr const char* canvasExtensionName = "Canvas Extension";

class CanvasResizer {
public:
    CanvasResizer() = delete;
    // The worker canvas resizing runs on.
    static SerialWorker& worker();

    // The resized snapshot, or the same one when nothing changes. Errors:
    // sizes or anchor out of range, or a layer pushed beyond the transform
    // limits (`tooLarge`); an offset or fill colour out of range (`invalid`);
    // an extension over the pixel budget or the layer count (`tooLarge`); an
    // extension picture that cannot be made (`render`).
    static Expected<ProjectSnapshot, DocumentOperationError> resize(const ProjectSnapshot& snapshot,
                                                                    const CanvasSizeOptions& options,
                                                                    int64_t pixelBudget = documentPixelBudget());
};

} // namespace lv
