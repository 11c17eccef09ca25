#pragma once
// The rules a document must meet to be written as a project package, in one
// place: the package store checks a document against them before it writes,
// and every recorded edit is checked against them too, so that no edit can
// make a document that cannot be saved.

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "model/ProjectManifest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lv {

// The package's own limits (its manifest rules), under the names edits use.
inline constexpr size_t maxDocumentGuides = maxProjectGuides;
inline constexpr double minDocumentResolution = minProjectResolution;
inline constexpr double maxDocumentResolution = maxProjectResolution;

// Pixels (width × height) of the layer pictures and, counted apart, of the
// masks. Each total must stay within the document pixel budget.
struct PixelTotals {
    int64_t layerPixels = 0;
    int64_t maskPixels = 0;
};
PixelTotals pixelTotals(const std::vector<ImageLayer>& layers);
PixelTotals operator+(PixelTotals a, PixelTotals b);
bool fitsPixelBudget(PixelTotals totals, int64_t budget);

// The rules, as bits, so that an edit can be refused for the rules it breaks
// that the document kept before.
enum class StoreLimit : uint32_t {
    none = 0,
    canvasSize = 1u << 0,    // width and height 1 to 30,000
    resolution = 1u << 1,    // finite, 1 to 9600 pixels per inch
    layerCount = 1u << 2,    // at most 10,000 layers and folders
    guideCount = 1u << 3,    // at most 1000 guides
    layerName = 1u << 4,     // not blank, at most 16,384 bytes of UTF-8
    pictureSize = 1u << 5,   // every picture 1 to 30,000 pixels a side
    layerPixels = 1u << 6,   // the layer pictures together within the budget
    maskPixels = 1u << 7,    // the masks together within the budget
    manifestSize = 1u << 8,  // the manifest, written compactly, within its byte limit
};
constexpr StoreLimit operator|(StoreLimit a, StoreLimit b) { return StoreLimit(uint32_t(a) | uint32_t(b)); }
constexpr StoreLimit operator&(StoreLimit a, StoreLimit b) { return StoreLimit(uint32_t(a) & uint32_t(b)); }
constexpr StoreLimit operator~(StoreLimit a) { return StoreLimit(~uint32_t(a)); }

// Every rule the document breaks; `none` when it can be written.
StoreLimit brokenStoreLimits(const CanvasDocument& document, int64_t pixelBudget);
// The user-facing reason for the first rule in `broken`.
std::string storeLimitMessage(StoreLimit broken, int64_t pixelBudget);

} // namespace lv
