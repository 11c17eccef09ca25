#pragma once
// The reading steps shared by the reader's source files. They throw PSDError
// and are wrapped by readDocument, so no exception leaves the module.

#include "psd/PSDCursor.h"
#include "psd/PSDReader.h"

namespace lv::psd {

RawLayer readLayerRecord(Cursor& cursor, bool isPSB);
void readChannelImages(Cursor& cursor, RawLayer& layer, int64_t remainingBudget, bool isPSB);
std::vector<PSDRecord> makeRecords(const std::vector<RawLayer>& layers, int64_t& remainingBudget, double canvasWidth,
                                   double canvasHeight);

// a + b for positions, saturating instead of overflowing (a later read then fails).
inline int64_t saturatingEnd(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b < 0 ? INT64_MIN : INT64_MAX;
    return r;
}

} // namespace lv::psd
