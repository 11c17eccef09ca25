/*
 * Checks the commands that set, combine, invert, resize, feather and load selections, and the
 * parsing of typed amounts. Most tests work on a 64 × 48 document and compare the selected area
 * with geometry worked out by hand, and the undo names with the steps that should have been
 * recorded. Tool settings and the last used amounts live in a selection state beside the document.
 * Loading from a layer or mask is a coroutine whose background jobs must be settled before its
 * result is read.
 */
#include "selection/SelectionCommands.h"

#include "SelectionTestSupport.h"
#include "history/HistoryCommands.h"
#include "support/CoroutineHelpers.h"
#include "selection/SelectionTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace lv {
namespace {

struct SelectionCommands : ::testing::Test {
    test::SessionFixture f;
    void SetUp() override { f.open({test::makeLayer("Pixels")}); } // 64 × 48
    EditorSession& s() { return f.s(); }
    // Replaces the current selection and records a "Rectangular Marquee" step when it changes,
    // which the undo lists below have to include.
    void select(double x, double y, double w, double h)
    {
        setSelection(s(), DocumentSelection{test::rectPath(x, y, w, h), true, 0}, "Rectangular Marquee");
    }
};

TEST_F(SelectionCommands, CombiningByModeCutsToTheCanvasAndDropsTheFeather)
{
    // The lasso rectangle runs from y = 5 to 65 and is cut at 48, leaving 20 × 43 = 860. It
    // overlaps the 10 × 10 start by 5 × 5 = 25, so Add gives 935 and Subtract 75. The step count
    // includes the marquee that made the starting selection.
    struct Case {
        const char* what;
        bool start;
        SelectionMode mode;
        double area;
        size_t steps;
    } cases[] = {
        {"New replaces, cut at the canvas", true, SelectionMode::replace, 20 * 43, 2},
        {"Add unites", true, SelectionMode::add, 100 + 20 * 43 - 25, 2},
        {"Subtract takes away", true, SelectionMode::subtract, 100 - 25, 2},
        {"Add without a selection is New", false, SelectionMode::add, 20 * 43, 1},
        {"Subtract without a selection does nothing", false, SelectionMode::subtract, 0, 0},
    };
    for (const Case& c : cases) {
        test::SessionFixture g;
        g.open({test::makeLayer()});
        // Starts antialiased and with feather 3, so that the checks for no feather and no
        // antialiasing can tell a combined selection from one that kept its old settings.
        if (c.start)
            setSelection(g.s(), DocumentSelection{test::rectPath(0, 0, 10, 10), true, 3}, "Rectangular Marquee");
        // The combined selection takes its antialiasing from this tool setting, not from the
        // selection it replaces.
        selectionState(g.s()).selectionAntialiased.set(false);
        combineSelection(g.s(), test::rectPath(5, 5, 20, 60), c.mode, "Lasso");
        EXPECT_NEAR(test::selectedArea(g.s()), c.area, 1e-9) << c.what;
        EXPECT_EQ(g.undoNames().size(), c.steps) << c.what;
        // Subtracting without a selection leaves none, so there are no properties to read in that
        // case.
        if (c.steps && g.s().document()->selection) {
            EXPECT_EQ(g.s().document()->selection->feather, 0) << c.what;
            EXPECT_FALSE(g.s().document()->selection->antialiased) << c.what;
            EXPECT_EQ(g.undoNames().back(), "Lasso") << c.what;
        }
    }
}

TEST_F(SelectionCommands, EqualSelectionRecordsNothingAndUndoRestoresTheDocument)
{
    const CanvasDocument start = *s().document();
    select(1, 2, 3, 4);
    select(1, 2, 3, 4);
    setSelection(s(), std::nullopt, "Deselect");
    setSelection(s(), std::nullopt, "Deselect");
    // Four calls leave two steps, since setting an equal selection, or clearing one that is
    // already gone, records nothing.
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Rectangular Marquee", "Deselect"}));
    undo(s());
    undo(s());
    EXPECT_EQ(*s().document(), start);
}

TEST_F(SelectionCommands, SelectAllAndInverse)
{
    select(10, 10, 20, 20);
    // Changes the document directly without recording a step, which is why the undo list below has
    // no entry for it.
    s().updateDocument([](CanvasDocument& doc) { doc.selection->feather = 4; });
    selectInverse(s());
    // 3072 - 400 = 2672: the canvas without the 20 × 20 square.
    EXPECT_NEAR(test::selectedArea(s()), 64 * 48 - 400, 1e-9);
    EXPECT_EQ(s().document()->selection->feather, 4);
    EXPECT_FALSE(s().document()->selection->path.isEmpty());

    selectAll(s());
    // Select All starts afresh, so the feather of 4 that Inverse kept is gone.
    EXPECT_EQ(s().document()->selection, (DocumentSelection{test::rectPath(0, 0, 64, 48), true, 0}));
    selectInverse(s()); // of the whole canvas: no selection, still "Inverse"
    EXPECT_FALSE(s().document()->selection);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Rectangular Marquee", "Inverse", "Select All", "Inverse"}));
    selectInverse(s()); // nothing selected: nothing happens
    EXPECT_EQ(f.undoNames().size(), 4u);
}

TEST_F(SelectionCommands, TheAmountSheetAppliesAmountsInRangeOnly)
{
    select(10, 10, 20, 20);
    // The refused amounts come first and must leave the selection alone. The accepted ones build
    // on each other in this order: two feathers combine as the root of 3² + 3², and the
    // contraction works on the already expanded outline.
    struct Case {
        SelectionAmountOperation operation;
        int64_t amount;
        bool accepted;
    } cases[] = {
        {SelectionAmountOperation::expand, 0, false},   {SelectionAmountOperation::expand, 501, false},
        {SelectionAmountOperation::feather, 251, false}, {SelectionAmountOperation::contract, -1, false},
        {SelectionAmountOperation::feather, 3, true},   {SelectionAmountOperation::feather, 3, true},
        {SelectionAmountOperation::expand, 10, true},   {SelectionAmountOperation::contract, 5, true},
    };
    for (const Case& c : cases) {
        openSelectionAmountSheet(s(), c.operation);
        ASSERT_TRUE(selectionState(s()).selectionAmountOperation.get());
        EXPECT_FALSE(s().canEditDocument()); // the open sheet blocks other edits
        EXPECT_EQ(applySelectionAmount(s(), c.amount), c.accepted);
        // An accepted amount closes the sheet, while a refused one leaves it open for another try.
        EXPECT_EQ(selectionState(s()).selectionAmountOperation.get().has_value(), !c.accepted);
        // Closes the sheet that a refused amount left open, so the next case starts without one.
        cancelSelectionAmountSheet(s());
    }
    // Feathered twice by 3: √18, not 6; grown by 10 with round corners, then shrunk by 5.
    EXPECT_NEAR(s().document()->selection->feather, std::sqrt(18.0), 1e-12);
    // Each operation remembers its own last accepted amount. The contraction is kept as a positive
    // 5, although offsetSelection takes shrinking as a negative number.
    EXPECT_EQ(selectionState(s()).selectionExpandAmount.get(), 10);
    EXPECT_EQ(selectionState(s()).selectionContractAmount.get(), 5);
    EXPECT_EQ(selectionState(s()).selectionFeatherAmount.get(), 3);
    // The 20 × 20 square grows by 10 on each side to 40 × 40. Rounding four corners of radius 10
    // removes (4 - π) × 100, about 85.8, leaving about 1514.2.
    const double expanded = 40 * 40 - (4 - std::numbers::pi) * 100; // cut by nothing: (0, 0, 40, 40)
    const double r = 5;                                              // the contracted corners keep radius 5
    // Shrinking by 5 gives 30 × 30 with corner radius 10 - 5 = 5, so about 900 - 21.5 = 878.5.
    EXPECT_NEAR(test::selectedArea(s()), 30 * 30 - (4 - std::numbers::pi) * r * r, 0.5);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Rectangular Marquee", "Feather Selection", "Feather Selection",
                                                        "Expand Selection", "Contract Selection"}));
    // Takes back the contraction alone, which shows that the expansion was a step of its own.
    undo(s());
    EXPECT_NEAR(test::selectedArea(s()), expanded, 0.5);
}

TEST_F(SelectionCommands, ExpandIsCutByTheCanvasContractIsNotAndMayEmpty)
{
    select(-5, 10, 20, 15); // reaches beyond the left edge
    offsetSelection(s(), "Expand Selection", 3);
    // Without the cut, growing by 3 would put the left edge at -5 - 3 = -8.
    EXPECT_GE(s().document()->selection->path.boundingBox().minX(), 0);
    select(0, 0, 100, 15);
    // The strip is 15 high, and taking 10 from both its top and bottom leaves nothing.
    offsetSelection(s(), "Contract Selection", -10);
    // A selection contracted to nothing stays in the document with an empty path, unlike the
    // inverse of the whole canvas, which removes the selection.
    ASSERT_TRUE(s().document()->selection);
    EXPECT_TRUE(s().document()->selection->isEmpty());
    EXPECT_EQ(f.undoNames().back(), "Contract Selection");
    const size_t steps = f.undoNames().size();
    offsetSelection(s(), "Expand Selection", 501); // beyond the largest amount
    featherSelection(s(), 5);                        // an empty selection cannot be edited
    EXPECT_EQ(f.undoNames().size(), steps);
}

TEST(TypedNumbers, ParsedWideAndRefusedWhenNotOneFiniteNumber)
{
    // The amount is present only when the number is whole and fits 64 bits: "12.0" gives 12 and
    // "2.5" gives none. 1e20 is a valid double but beyond the 64-bit range of about 9.2e18, while
    // 1e400 overflows even a double and is refused altogether.
    struct Case {
        const char* text;
        std::optional<double> number;
        std::optional<int64_t> amount;
    } cases[] = {
        {"12", 12, 12},           {" 7 ", 7, 7},       {"+3", 3, 3},
        {"-4", -4, -4},           {"2.5", 2.5, {}},    {"12.0", 12, 12},
        {"1.2.3", {}, {}},        {"12a", {}, {}},     {"nan", {}, {}},
        {"inf", {}, {}},          {"-inf", {}, {}},    {"", {}, {}},
        {"1e400", {}, {}},        {"0x10", {}, {}},    {"99999999999999999999", 1e20, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseTypedNumber(c.text), c.number) << c.text;
        EXPECT_EQ(parseTypedAmount(c.text), c.amount) << c.text;
    }
}

// A layer's opaque pixels and a mask's dark areas, traced off the main
// thread and placed by the layer's (or the mask's own) placement.
TEST_F(SelectionCommands, LoadLayerAndMaskSelection)
{
    ImageLayer layer = test::makeLayer("Opaque");
    auto bitmap = gfx::Bitmap::make(10, 10, gfx::PixelFormat::rgba8Premultiplied);
    // Only the left five columns get alpha, at half strength, which is enough to count as opaque.
    // The expected area relies on the other columns being transparent.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x) bitmap->row(y)[4 * x + 3] = 128;
    layer.asset->image = std::move(*bitmap).intoImage();
    layer.transform.origin = {60, 20};
    // Five opaque columns at double width cover x 60 to 70, of which the canvas keeps 60 to 64.
    layer.transform.size = {20, 10}; // twice as wide: and half of it beyond the canvas
    auto maskBitmap = gfx::Bitmap::make(4, 4, gfx::PixelFormat::gray8);
    // The top two rows are black and the bottom two mid-grey. Only the black ones should be
    // selected, so 128 must not count as dark.
    for (int y = 0; y < 4; ++y) std::fill_n(maskBitmap->row(y), 4, uint8_t(y < 2 ? 0 : 128));
    LayerMask mask;
    mask.asset = ImportedImage{std::move(*maskBitmap).intoImage(), nullptr, "Layer Mask", nullptr};
    LayerTransform placement;
    // Lies far from the layer's origin at (60, 20), so tracing the mask with the layer's placement
    // would give a different area.
    placement.origin = {0, 0};
    placement.size = {8, 8};
    mask.placement = placement;
    layer.mask = mask;
    f.open({layer});

    auto loading = test::start(loadLayerSelection(s(), layer.id, SelectionMode::replace));
    test::settleSelectionJobs();
    // The result is read only once the coroutine has finished, so this has to stop the test if it
    // has not.
    ASSERT_TRUE(loading.done());
    EXPECT_EQ(loading.value(), CommandOutcome::done());
    EXPECT_NEAR(test::selectedArea(s()), 4 * 10, 1e-9); // x 60..64 of 60..70, cut at the canvas
    EXPECT_EQ(f.undoNames().back(), "Load Layer Selection");

    auto masking = test::start(loadMaskSelection(s(), layer.id, SelectionMode::add));
    test::settleSelectionJobs();
    ASSERT_TRUE(masking.done());
    // Two black rows of a 4 × 4 mask scaled to 8 × 8 cover 8 × 4 = 32. They do not touch the
    // layer's 40, so Add gives 72.
    EXPECT_NEAR(test::selectedArea(s()), 40 + 8 * 4, 1e-9);
    EXPECT_EQ(f.undoNames().back(), "Load Mask Selection");

    // No such layer: nothing to do (the caller beeps), nothing changes.
    auto missing = test::start(loadLayerSelection(s(), Uuid::random(), SelectionMode::replace));
    // The lookup fails for a random id, but the coroutine is settled in the same way before its
    // value is read.
    test::settleSelectionJobs();
    EXPECT_EQ(missing.value(), CommandOutcome::nothingToDo());
}

} // namespace
} // namespace lv
