/*
 * Checks tab strip geometry and drag reordering on plain numbers, without a window. Each test
 * makes tabs from a list of widths, lays them out with layoutTabs and turns the resulting ids back
 * into positions in the original list, so that expectations can be written as small indices. The
 * reorder test hands such a layout to TabReorderState and sets the translation before asking for
 * the target index, which is worked out from it. The expected positions follow from 100-point
 * tabs, the 96-point pill and gaps of 6.
 */
#include "shell/TabStripLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv {
namespace {

// A pill 96 points wide whatever it says.
double pill(size_t) { return 96; }

struct Tabs {
    std::vector<Uuid> ids;
    TabWidths widths;
    explicit Tabs(std::vector<double> w)
    {
        for (double width : w) {
            ids.push_back(Uuid::random());
            widths[ids.back()] = width;
        }
    }
    std::vector<size_t> indices(const std::vector<Uuid>& of) const
    {
        std::vector<size_t> out;
        // An id that is not in the list gives ids.size(), an index no tab has, so a stray id shows
        // as a mismatch.
        for (const Uuid& id : of) out.push_back(size_t(std::find(ids.begin(), ids.end(), id) - ids.begin()));
        return out;
    }
    std::vector<size_t> slotIndices(const TabStripLayout& layout) const
    {
        std::vector<Uuid> slotIDs;
        for (const TabSlot& s : layout.slots) slotIDs.push_back(s.id);
        return indices(slotIDs);
    }
};

TEST(TabStripLayout, TheNewestTabsShowAndTheSelectedOneAlways)
{
    struct Case {
        const char* name;
        std::vector<double> widths;
        size_t selected;
        double available;
        std::vector<size_t> visible, hidden;
        // Left edges of the visible slots. With tabs hidden, the first starts after the pill at 96
        // + 6 = 102 and the next at 102 + 100 + 6 = 208; with none hidden, the first starts at 0.
        std::vector<double> xs;
    };
    const std::vector<Case> cases = {
        // Both need 206: the older goes behind "1 more tab", the other is drawn after the pill anyway.
        {"two of 100 in 205", {100, 100}, 1, 205, {1}, {0}, {102}},
        {"the last two fit beside the pill", {100, 100, 100}, 2, 308, {1, 2}, {0}, {102, 208}},
        // A hidden selected tab comes to the front; the leftmost visible one joins the menu.
        {"selected brought forward", {100, 100, 100, 100}, 0, 308, {0, 3}, {1, 2}, {102, 208}},
        {"selected alone when nothing else fits", {100, 100, 100, 100}, 0, 250, {0}, {1, 2, 3}, {102}},
        {"everything fits", {100, 100}, 0, 206, {0, 1}, {}, {0, 106}},
        {"not measured yet", {100, 100, 100}, 0, 0, {0, 1, 2}, {}, {0, 106, 212}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tabs tabs(c.widths);
        const TabStripLayout layout = layoutTabs(tabs.ids, tabs.widths, tabs.ids[c.selected], c.available, pill);
        EXPECT_EQ(tabs.slotIndices(layout), c.visible);
        EXPECT_EQ(tabs.indices(layout.hiddenIDs), c.hidden);
        EXPECT_EQ(layout.fitsAll, c.hidden.empty());
        std::vector<double> xs;
        for (const TabSlot& s : layout.slots) xs.push_back(s.x);
        EXPECT_EQ(xs, c.xs);
    }
    EXPECT_EQ(overflowLabel(1), "1 more tab");
    EXPECT_EQ(overflowLabel(3), "3 more tabs");
    EXPECT_EQ(titleAreaWidth(20.2, false), 35);
    EXPECT_EQ(titleAreaWidth(150.2, true), 155);
    EXPECT_EQ(titleAreaWidth(60.2, true), 71);
}

TEST(TabReorder, ADraggedTabLandsAtTheNearestPlaceAndMovesOnce)
{
    struct Case {
        double translation;
        size_t target;
        std::vector<size_t> order; // after the commit
    };
    const std::vector<Case> cases = {
        {110, 2, {0, 2, 1}},  // B past the middle of C's closed-up place: after C
        {40, 1, {0, 1, 2}},   // nearer its own place: no move
        {-53, 0, {1, 0, 2}},  // a tie between 0 and 106 goes left
        {-500, 0, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.translation);
        Tabs tabs({100, 100, 100});
        const TabStripLayout layout = layoutTabs(tabs.ids, tabs.widths, tabs.ids[1], 1000, pill);
        TabReorderState drag = TabReorderState::begin(tabs.ids[1], layout, tabs.widths);
        drag.translation = c.translation;
        // B starts at 106, among places 0, 106 and 212. A translation of 40 puts it at 146, 40
        // from its own place and 66 from the next, so the target stays 1.
        drag.targetIndex = drag.nearestTargetIndex();
        EXPECT_EQ(drag.targetIndex, c.target);
        auto order = tabs.ids;
        // The index counts in the list without the dragged tab: for target 2, B goes into {A, C}
        // at 2, giving {A, C, B}.
        const auto index = drag.commitIndex(order);
        ASSERT_TRUE(index);
        const Uuid moved = order[1];
        order.erase(order.begin() + 1);
        order.insert(order.begin() + *index, moved);
        EXPECT_EQ(tabs.indices(order), c.order);
    }
    // While dragged, the tab follows the pointer within the tab area; the others make room.
    Tabs tabs({100, 100, 100});
    const TabStripLayout layout = layoutTabs(tabs.ids, tabs.widths, tabs.ids[0], 1000, pill);
    TabReorderState drag = TabReorderState::begin(tabs.ids[0], layout, tabs.widths);
    drag.translation = 1000;
    drag.targetIndex = drag.nearestTargetIndex();
    // The raw position 1000 is held to 318 - 100 = 218, where the tab's right edge meets the
    // area's. The target is then 2, so the second tab closes up from 106 to 0.
    EXPECT_EQ(drag.displayX(layout.slots[0], 318), 218);
    EXPECT_EQ(drag.displayX(layout.slots[1], 318), 0);
    drag.translation = -50;
    drag.targetIndex = drag.nearestTargetIndex();
    EXPECT_EQ(drag.displayX(layout.slots[0], 318), 0);
    EXPECT_EQ(drag.displayX(layout.slots[1], 318), 106);
}

} // namespace
} // namespace lv
