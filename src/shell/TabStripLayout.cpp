/*
 * Works out tab positions as plain numbers. layoutTabs() splits the tabs into visible and hidden
 * and gives the visible ones their places. A drag starts from that layout through begin(), which
 * freezes the other tabs' order and closed-up places; from then on the caller keeps translation
 * and targetIndex up to date, and displayX() and commitIndex() answer from them.
 */
#include "shell/TabStripLayout.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

// A tab with no measured width counts as 0 wide but still gets a slot and its spacing.
double widthOf(const TabWidths& widths, const Uuid& id)
{
    const auto it = widths.find(id);
    return it == widths.end() ? 0 : it->second;
}

std::vector<TabSlot> slotsFrom(double x, const std::vector<Uuid>& ids, const TabWidths& widths)
{
    std::vector<TabSlot> slots;
    for (const Uuid& id : ids) {
        const double w = widthOf(widths, id);
        slots.push_back({id, x, w});
        x += w + tabStrip::spacing;
    }
    return slots;
}

std::optional<size_t> indexIn(const std::vector<Uuid>& ids, const Uuid& id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? std::nullopt : std::optional<size_t>(size_t(it - ids.begin()));
}

} // namespace

std::string overflowLabel(size_t count)
{
    return count == 1 ? "1 more tab" : std::to_string(count) + " more tabs";
}

double titleAreaWidth(double measuredTitle, bool unsaved)
{
    // The mark is added before the limits apply: 120.2 with a mark gives 121 + 10 = 131, but 150
    // with a mark gives 160 and is cut to 155.
    const double width = std::ceil(measuredTitle) + (unsaved ? tabStrip::unsavedMarkWidth : 0);
    return std::clamp(width, tabStrip::minTitleWidth, tabStrip::maxTitleWidth);
}

TabStripLayout layoutTabs(const std::vector<Uuid>& ids, const TabWidths& widths, const Uuid& selected,
                          double available, const std::function<double(size_t)>& pillWidth)
{
    TabStripLayout layout;
    const size_t n = ids.size();
    if (n == 0) return layout;
    double total = 0;
    for (const Uuid& id : ids) total += widthOf(widths, id);
    // An available width of zero or less also lays out every tab, as if there were room.
    if (available <= 0 || available >= total + tabStrip::spacing * double(n - 1)) {
        layout.slots = slotsFrom(0, ids, widths);
        return layout;
    }

    // The visible list must not be empty, since size() - 1 is unsigned and would wrap; both uses
    // below keep at least one tab.
    const auto need = [&](size_t hiddenCount, const std::vector<Uuid>& visible) {
        double sum = 0;
        for (const Uuid& id : visible) sum += widthOf(widths, id);
        return pillWidth(hiddenCount) + tabStrip::spacing + tabStrip::spacing * double(visible.size() - 1) + sum;
    };
    // Tries the longest run of last tabs first. With three tabs of 100, a pill of 60 and 280
    // available, two need 60 + 6 + 6 + 200 = 272 and fit. One tab is kept even when it doesn't
    // fit.
    size_t v = 1;
    for (size_t trial = n; trial >= 2; --trial) {
        const std::vector<Uuid> last(ids.end() - std::ptrdiff_t(trial), ids.end());
        if (need(n - trial, last) <= available) {
            v = trial;
            break;
        }
    }
    std::vector<Uuid> visible(ids.end() - std::ptrdiff_t(v), ids.end());
    std::vector<Uuid> hidden(ids.begin(), ids.end() - std::ptrdiff_t(v));

    // A hidden selected tab takes the leftmost visible place, and the tab it displaces joins the
    // end of the hidden list. If the row is now too wide, the tabs to its right are hidden one by
    // one, never the selected tab itself.
    if (std::find(hidden.begin(), hidden.end(), selected) != hidden.end()) {
        std::erase(hidden, selected);
        hidden.push_back(visible.front());
        visible.front() = selected;
        while (visible.size() > 1 && need(hidden.size(), visible) > available) {
            hidden.push_back(visible[1]);
            visible.erase(visible.begin() + 1);
        }
    }
    layout.overflowWidth = pillWidth(hidden.size());
    layout.slots = slotsFrom(layout.overflowWidth + tabStrip::spacing, visible, widths);
    layout.hiddenIDs = std::move(hidden);
    layout.fitsAll = false;
    return layout;
}

double tabsEnd(const TabStripLayout& layout)
{
    if (!layout.slots.empty()) return layout.slots.back().x + layout.slots.back().width;
    return layout.fitsAll ? 0 : layout.overflowX + layout.overflowWidth;
}

TabReorderState TabReorderState::begin(const Uuid& id, const TabStripLayout& layout, TabWidths widths)
{
    TabReorderState state;
    state.id = id;
    for (const TabSlot& slot : layout.slots)
        if (slot.id != id) state.others.push_back(slot.id);
    state.startX = layout.slots.empty() ? 0 : layout.slots.front().x;
    double x = state.startX;
    for (const Uuid& other : state.others) {
        state.compactedX[other] = x;
        x += widthOf(widths, other) + tabStrip::spacing;
    }
    state.originX = state.startX;
    for (const TabSlot& slot : layout.slots)
        if (slot.id == id) state.originX = slot.x;
    // Moved last, because the loop above still reads the widths.
    state.widths = std::move(widths);
    return state;
}

size_t TabReorderState::nearestTargetIndex() const
{
    const double p = originX + translation;
    const auto compacted = [&](const Uuid& other) {
        const auto it = compactedX.find(other);
        return it == compactedX.end() ? startX : it->second;
    };
    // The candidates are the closed-up left edges plus the place after the last tab. With others
    // at 0 and 106, the last 90 wide, they are 0, 106 and 202, so a dragged edge at 166 picks
    // index 2.
    std::vector<double> candidates;
    for (const Uuid& other : others) candidates.push_back(compacted(other));
    candidates.push_back(others.empty() ? startX
                                        : compacted(others.back()) + widthOf(widths, others.back()) + tabStrip::spacing);
    size_t best = 0;
    for (size_t i = 1; i < candidates.size(); ++i)
        if (std::fabs(candidates[i] - p) < std::fabs(candidates[best] - p)) best = i;
    return best;
}

double TabReorderState::displayX(const TabSlot& slot, double tabAreaWidth) const
{
    // The right limit is never below startX, so a tab wider than the area stays at the left end.
    if (slot.id == id)
        return std::min(std::max(startX, tabAreaWidth - slot.width), std::max(startX, originX + translation));
    const auto it = compactedX.find(slot.id);
    const auto index = indexIn(others, slot.id);
    if (it == compactedX.end() || !index) return slot.x;
    // Tabs from targetIndex on move right by the dragged tab's width and one spacing, which opens
    // the gap it would land in.
    return it->second + (*index >= targetIndex ? widthOf(widths, id) + tabStrip::spacing : 0);
}

std::optional<int64_t> TabReorderState::commitIndex(const std::vector<Uuid>& workspaceIDs) const
{
    const auto from = indexIn(workspaceIDs, id);
    if (!from) return std::nullopt;
    // A destination is counted with the dragged tab still in the list, so a move to the right
    // loses one: tab 0 dropped before tab 3 returns 2.
    const auto landing = [&](size_t destination) {
        return int64_t(*from < destination ? destination - 1 : destination);
    };
    if (targetIndex < others.size())
        if (const auto dest = indexIn(workspaceIDs, others[targetIndex])) return landing(*dest);
    // Reached when the drop is after the last tab or the target has left the workspace. If the
    // last other tab is gone too, the dragged tab keeps its index.
    if (!others.empty())
        if (const auto last = indexIn(workspaceIDs, others.back())) return landing(*last + 1);
    return int64_t(*from);
}

} // namespace lv
