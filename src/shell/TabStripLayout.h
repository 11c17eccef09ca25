#pragma once
// The arithmetic of the project tab strip, apart from any widget: which tabs
// get a slot and where, which hide behind the overflow pill, and where a tab
// dragged sideways lands. Widths are in points; text is measured by the
// caller.

#include "platform/base/Uuid.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lv {

namespace tabStrip {
inline constexpr double spacing = 6;
inline constexpr double rowHeight = 34;
inline constexpr double tabHeight = 28;
inline constexpr double tabTop = 3;
inline constexpr double slotChrome = 40; // padding 11 + 8, close button 16 + 5
inline constexpr double minTitleWidth = 35;
inline constexpr double maxTitleWidth = 155;
inline constexpr double unsavedMarkWidth = 10;
inline constexpr double reorderThreshold = 3;
} // namespace tabStrip

struct TabSlot {
    Uuid id;
    double x = 0;
    double width = 0;
    friend bool operator==(const TabSlot&, const TabSlot&) = default;
};

struct TabStripLayout {
    std::vector<TabSlot> slots;   // the visible tabs, left to right
    std::vector<Uuid> hiddenIDs;  // in the order the overflow menu lists them
    double overflowX = 0;
    double overflowWidth = 0;
    bool fitsAll = true;
};

using TabWidths = std::unordered_map<Uuid, double>;

// "1 more tab", "3 more tabs".
std::string overflowLabel(size_t count);
// The title area of a tab: the measured title raised to a whole point, 10
// more for the unsaved mark, kept within 35 to 155.
double titleAreaWidth(double measuredTitle, bool unsaved);

// Lays out the tabs `ids` (workspace order) in `available` points; the
// pill's width for a count of hidden tabs comes from `pillWidth`. The
// newest tabs are shown, and the selected tab always is.
TabStripLayout layoutTabs(const std::vector<Uuid>& ids, const TabWidths& widths, const Uuid& selected,
                          double available, const std::function<double(size_t)>& pillWidth);
// The right end of the last slot (or of the pill).
double tabsEnd(const TabStripLayout& layout);

// A tab dragged sideways among the visible tabs.
struct TabReorderState {
    Uuid id;
    std::vector<Uuid> others;           // the other visible tabs when the drag began
    TabWidths widths;
    std::unordered_map<Uuid, double> compactedX; // the others' places with the dragged tab taken out
    double startX = 0;
    double originX = 0;
    double translation = 0;
    size_t targetIndex = 0;             // land before others[targetIndex]; others.size(): after the last

    static TabReorderState begin(const Uuid& id, const TabStripLayout& layout, TabWidths widths);
    // The landing place nearest to the dragged tab's left edge; ties go left.
    size_t nearestTargetIndex() const;
    // Where a slot is drawn while the drag runs.
    double displayX(const TabSlot& slot, double tabAreaWidth) const;
    // The index to move the tab to in the workspace's order, when it still exists.
    std::optional<int64_t> commitIndex(const std::vector<Uuid>& workspaceIDs) const;
};

} // namespace lv
