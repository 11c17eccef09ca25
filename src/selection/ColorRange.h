#pragma once
// Color Range: selects the pixels of the document picture whose colour lies
// near colours picked on the canvas. While the dialog is open the document's
// selection shows the live result outside the history; OK records one step
// from the selection before to the previewed one, Cancel puts it back.
// Results are computed on the selection worker: at most one runs, and only
// the newest request waits behind it, so a dragged slider never piles up
// work; OK is refused until the newest result has arrived.

#include "model/DocumentSelection.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"
#include "selection/MaskOutlines.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace lv {

class EditorSession;

bool canBeginColorRange(const EditorSession& session);
// Opens the edit on the document picture; false when it cannot.
bool beginColorRange(EditorSession& session);
// A click: Alt takes the colour away, Shift adds it, else the sample mode.
void sampleColorRangeAt(EditorSession& session, bool shift, bool option, gfx::Point point);
void setColorRangeFuzziness(EditorSession& session, double fuzziness);
void setColorRangeInvert(EditorSession& session, bool invert);
// A new result for the current samples and settings (the original
// selection when nothing is picked).
void updateColorRangePreview(EditorSession& session);
// The newest request's result has arrived (OK may close the dialog).
bool colorRangeIsCurrent(const EditorSession& session);
// OK: false while a newer result is still being computed.
bool commitColorRange(EditorSession& session);
void cancelColorRange(EditorSession& session);

// ---- The pure steps ----
// The alpha-weighted mean colour of the 3 × 3 pixels around the point (those
// inside the picture), straight; none outside or on transparency.
std::optional<std::array<uint8_t, 3>> colorRangeSample(const gfx::Image& image, gfx::Point point);
struct ColorRangeResult {
    std::optional<gfx::Path> path;
    gfx::ImageRef preview;
    std::optional<std::string> error;
};
ColorRangeResult computeColorRangeResult(const gfx::Image& image, const std::vector<uint8_t>& include,
                                         const std::vector<uint8_t>& exclude, int32_t fuzziness, bool invert);

} // namespace lv
