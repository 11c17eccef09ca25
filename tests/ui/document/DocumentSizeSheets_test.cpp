/*
 * Checks how the canvas size, image size and trim dialogs turn entries into pixel sizes, and when
 * they let the user confirm. Most tests walk a table, giving each case a fresh sheet or form so
 * that no entry carries over to the next. The canvas and trim sheets answer through a callback
 * that receives the options on confirm, and canvas cancel passes an empty optional; counting the
 * calls shows that a blocked confirm answers nothing. Image size is tested on its form alone,
 * without a widget. The drag rules are checked against the same side limits as the typed entries.
 */
#include "ui/document/DocumentSizeSheets.h"

#include "support/SessionFixtures.h"
#include "ui/widgets/DialogColorSwatch.h"

#include <QCheckBox>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lv::ui {
namespace {

// The original and the current size start out equal, so the draft describes no change until a test
// enters something. Unit, lock and relative mode keep the draft's own defaults.
CanvasSizeDraft draftOf(int64_t w, int64_t h, double resolution = 72)
{
    CanvasSizeDraft d;
    d.originalWidth = w;
    d.originalHeight = h;
    d.resolution = resolution;
    d.width = double(w);
    d.height = double(h);
    return d;
}

// The default locale is shared by the whole process. US English is set for each test so that
// numbers group as in "30,000" whatever the machine uses, and the C locale is put back afterwards.
struct SizeSheets : ::testing::Test {
    SizeSheets() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~SizeSheets() override { QLocale::setDefault(QLocale::c()); }
    test::SessionFixture session;
};

// Entries in every unit and mode, the anchor handed on, and the limits.
TEST_F(SizeSheets, CanvasSizeEntriesAndLimits)
{
    // The entered width is in the case's unit, while the expected sides are in whole pixels,
    // starting from 1000 by 600 at 72 pixels/inch.
    struct Case {
        const char* name;
        CanvasUnit unit;
        bool relative, locked;
        double width; // entered for the width
        int64_t expectedWidth, expectedHeight;
        bool valid;
    };
    // Relative entries are added to the original: 10 percent of 1000 makes 1100, and -50 percent
    // makes 500. With the lock on, the height follows by the same factor, so 600 becomes 300. Ten
    // inches at 72 give 720. The limits apply to the rounded side: 0.5 counts as 1 and passes,
    // while 30000.5 counts as 30001 and fails. In the last case both sides, 60000 and 36000, are
    // too large.
    const Case cases[] = {
        {"pixels", CanvasUnit::pixels, false, false, 2000, 2000, 600, true},
        {"percent relative", CanvasUnit::percent, true, false, 10, 1100, 600, true},
        {"locked", CanvasUnit::pixels, false, true, 500, 500, 300, true},
        {"locked, relative percent", CanvasUnit::percent, true, true, -50, 500, 300, true},
        {"inches at 72 ppi", CanvasUnit::inches, false, false, 10, 720, 600, true},
        {"half a pixel rounds up", CanvasUnit::pixels, false, false, 0.5, 1, 600, true},
        {"rounds to nothing", CanvasUnit::pixels, false, false, 0.4, 0, 600, false},
        {"one beyond the side limit", CanvasUnit::pixels, false, false, 30000.5, 30001, 600, false},
        {"locked beyond the limit on the other side", CanvasUnit::pixels, false, true, 60000, 60000, 36000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CanvasSizeOptions> answer;
        int finishes = 0;
        CanvasSizeSheet sheet(session.session, draftOf(1000, 600), [&](std::optional<CanvasSizeOptions> o) {
            ++finishes;
            answer = o;
        });
        // Unit, mode and lock come before the entry because they decide what the number means and
        // whether the height moves with it.
        sheet.setUnit(c.unit);
        sheet.setRelative(c.relative);
        sheet.setLocked(c.locked);
        sheet.enter(true, c.width);
        sheet.setAnchor(8);
        EXPECT_EQ(roundedPixels(sheet.draft().width), c.expectedWidth);
        EXPECT_EQ(roundedPixels(sheet.draft().height), c.expectedHeight);
        EXPECT_EQ(sheet.confirmButton()->isEnabled(), c.valid);
        // The comparison works both ways: the range message must appear for a bad size and must be
        // absent for a good one.
        EXPECT_EQ(sheet.statusText().startsWith(QStringLiteral("Final dimensions must be 1\u201330,000")), !c.valid);
        // Qt ignores click() on a disabled button, so the invalid cases reach the checks below
        // with no answer given.
        sheet.confirmButton()->click();
        if (c.valid) {
            ASSERT_EQ(finishes, 1);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->width, c.expectedWidth);
            EXPECT_EQ(answer->anchor, 8);
            EXPECT_FALSE(answer->contentOffset);
        } else {
            EXPECT_EQ(finishes, 0) << "OK does nothing while the sides are out of range";
            sheet.cancel();
            EXPECT_EQ(finishes, 1);
            EXPECT_FALSE(answer);
        }
    }
    // Non-finite entries are refused; the memory of a large canvas is counted in 64 bits.
    CanvasSizeSheet sheet(session.session, draftOf(1920, 1080), {});
    // Both entries must leave the width at 1920.
    sheet.enter(true, std::numeric_limits<double>::quiet_NaN());
    sheet.enter(true, std::numeric_limits<double>::infinity());
    EXPECT_EQ(sheet.draft().width, 1920);
    EXPECT_EQ(canvasBytes(1920, 1080), 8'294'400);
    // At four bytes a pixel this is more than a signed 32-bit integer can hold, which ends at
    // 2,147,483,647.
    EXPECT_EQ(canvasBytes(30000, 30000), 3'600'000'000);
}

TEST_F(SizeSheets, ImageSizeEntriesAndLimits)
{
    struct Case {
        const char* name;
        std::function<void(ImageSizeForm&)> change;
        int64_t width, height;
        double resolution;
        bool valid;
    };
    using U = ImageSizeForm::Unit;
    // The form starts at 4000 by 3000 at 300 pixels/inch. Five inches make 1500 pixels, and the
    // 4:3 ratio gives 1125. In inches the print size is kept, so twice the resolution means twice
    // the pixels. Without resampling the pixels are fixed: 4000 over 20 inches leaves 200
    // pixels/inch. A locked width of 30001 gives a height of 22500.75, rounded to 22501. The area
    // limit is inclusive, and 20000 by 10001 is 20,000 pixels over. A width of 1e300 is held to
    // the largest 64-bit integer, and multiplying that by the height would overflow.
    const Case cases[] = {
        {"50 percent, locked", [](ImageSizeForm& f) { f.unit = U::percent; f.enter(true, 50); }, 2000, 1500, 300, true},
        {"5 inches at 300 ppi", [](ImageSizeForm& f) { f.unit = U::inches; f.enter(true, 5); }, 1500, 1125, 300, true},
        {"resolution doubles the pixels in inches",
         [](ImageSizeForm& f) { f.unit = U::inches; f.setResolution(600); }, 8000, 6000, 600, true},
        {"resolution leaves pixels in pixels", [](ImageSizeForm& f) { f.setResolution(600); }, 4000, 3000, 600, true},
        {"without resampling only the resolution",
         [](ImageSizeForm& f) { f.setResample(false); f.enter(true, 20); }, 4000, 3000, 200, true},
        {"entries that are not positive finite numbers",
         [](ImageSizeForm& f) { f.enter(true, -5); f.enter(true, 0); f.enter(false, std::nan("")); }, 4000, 3000, 300, true},
        {"a side over 30,000", [](ImageSizeForm& f) { f.enter(true, 30001); }, 30001, 22501, 300, false},
        {"over 200 megapixels", [](ImageSizeForm& f) { f.locked = false; f.enter(true, 20000); f.enter(false, 10001); },
         20000, 10001, 300, false},
        {"exactly 200 megapixels", [](ImageSizeForm& f) { f.locked = false; f.enter(true, 20000); f.enter(false, 10000); },
         20000, 10000, 300, true},
        {"a huge side is not multiplied", [](ImageSizeForm& f) { f.locked = false; f.enter(true, 1e300); },
         std::numeric_limits<int64_t>::max(), 3000, 300, false},
        {"resolution over 9600", [](ImageSizeForm& f) { f.setResolution(9601); }, 4000, 3000, 9601, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSizeForm form = ImageSizeForm::of(4000, 3000, 300);
        c.change(form);
        // The options can be read even when the form is invalid, so the table checks the
        // out-of-range sizes as well.
        const ImageSizeOptions o = form.options();
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        EXPECT_DOUBLE_EQ(o.resolution, c.resolution);
        EXPECT_EQ(form.isValid(), c.valid);
    }
}

TEST_F(SizeSheets, TrimAnswersItsChoicesAndNeedsASide)
{
    std::optional<TrimOptions> answer;
    int finishes = 0;
    TrimSheet sheet(session.session, [&](std::optional<TrimOptions> o) {
        ++finishes;
        answer = o;
    });
    const auto boxes = sheet.findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 4);
    // Every side is cleared first, whatever the sheet starts with, so that only Left is on when
    // the answer comes.
    for (QCheckBox* box : boxes) box->setChecked(false);
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    sheet.confirmButton()->click();
    EXPECT_EQ(finishes, 0);
    for (QCheckBox* box : boxes)
        if (box->text() == QStringLiteral("Left")) box->setChecked(true);
    sheet.confirmButton()->click();
    ASSERT_EQ(finishes, 1);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->left);
    EXPECT_FALSE(answer->top || answer->bottom || answer->right);
    // The tolerance is never touched here, so 0 is the sheet's starting value.
    EXPECT_EQ(answer->tolerance, 0);
}

} // namespace
} // namespace lv::ui

namespace lv::ui {
namespace {

// A drag on a side's label moves by one pixel in the unit, within the sizes the side may take.
TEST_F(SizeSheets, ScrubsFollowTheUnitAndTheLimits)
{
    // A rule lists the change per pixel dragged, then the lowest and highest value, then the step.
    // The first three are in the field's unit.
    struct Case {
        const char* name;
        int64_t w, h;
        CanvasUnit unit;
        bool locked, relative;
        ScrubRule width, height;
    };
    // A locked 3:1 canvas cannot go below 3 wide, or its height would fall under 1, and its height
    // stops at 10000, where the width reaches 30000. In percent of 640 one pixel is 100 / 640, and
    // of 400 it is 0.25. Relative limits are shifted by the original side: 1 - 640 is -639 and
    // 30000 - 640 is 29360.
    const Case cases[] = {
        {"locked pixels", 3000, 1000, CanvasUnit::pixels, true, false, {1, 3, 30000, 1}, {1, 1, 10000, 1}},
        {"free pixels", 3000, 1000, CanvasUnit::pixels, false, false, {1, 1, 30000, 1}, {1, 1, 30000, 1}},
        {"inches at 72", 720, 360, CanvasUnit::inches, false, false, {1 / 72.0, 1 / 72.0, 30000 / 72.0, 1},
         {1 / 72.0, 1 / 72.0, 30000 / 72.0, 1}},
        {"percent", 640, 400, CanvasUnit::percent, false, false, {100 / 640.0, 100 / 640.0, 30000 * 100 / 640.0, 1},
         {0.25, 0.25, 7500, 1}},
        {"relative pixels", 640, 400, CanvasUnit::pixels, false, true, {1, -639, 29360, 1}, {1, -399, 29600, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasSizeDraft draft = draftOf(c.w, c.h);
        draft.unit = c.unit;
        draft.locked = c.locked;
        draft.relative = c.relative;
        CanvasSizeSheet sheet(session.session, draft, {});
        for (const auto& [isWidth, want] : {std::pair{true, c.width}, std::pair{false, c.height}}) {
            const ScrubRule got = sheet.scrubRule(isWidth);
            EXPECT_DOUBLE_EQ(got.sensitivity, want.sensitivity);
            EXPECT_DOUBLE_EQ(got.low, want.low);
            EXPECT_DOUBLE_EQ(got.high, want.high);
            EXPECT_EQ(got.step, 1);
        }
    }

    // Image Size: the scrub stops at 100,000,000 pixels of area; without resampling it spans 1 to 9600 pixels/inch.
    ImageSizeForm form = ImageSizeForm::of(3000, 1000, 72);
    // At a ratio of 3:1 the widest side is the square root of 100,000,000 times 3, about 17320.5,
    // and the height is a third of that.
    EXPECT_NEAR(form.scrubRule(true).high, 17320.5, 0.1);
    EXPECT_NEAR(form.scrubRule(false).high, 5773.5, 0.1);
    EXPECT_DOUBLE_EQ(form.scrubRule(true).low, 3);
    form.setResample(false);
    // The width is now a print size in inches: 3000 pixels span 3000 inches at 1 pixel/inch and
    // 0.3125 inches at 9600.
    const ScrubRule print = form.scrubRule(true);
    EXPECT_DOUBLE_EQ(print.sensitivity, 0.01);
    EXPECT_DOUBLE_EQ(print.high, 3000);
    EXPECT_DOUBLE_EQ(print.low, 3000 / 9600.0);
    // The field is written directly, so the bad value reaches scrubRule without passing through
    // setResolution.
    form.resolution = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(form.scrubRule(true).sensitivity, 0) << "no resolution to convert with";
}

TEST_F(SizeSheets, ACustomExtensionColourShowsItsRowAndIsKept)
{
    std::optional<CanvasSizeOptions> answer;
    CanvasSizeSheet sheet(session.session, draftOf(100, 100), [&](std::optional<CanvasSizeOptions> o) { answer = o; });
    // A child widget counts as visible only while its window is shown, so without this the
    // visibility checks on the swatch could not succeed.
    sheet.show();
    ASSERT_TRUE(sheet.customSwatch());
    EXPECT_FALSE(sheet.customSwatch()->isVisible());
    sheet.setExtension(CanvasSizeSheet::Extension::custom);
    EXPECT_TRUE(sheet.customSwatch()->isVisible());
    EXPECT_EQ(sheet.options()->fill->red, 1) << "white until chosen";
    sheet.setCustomColor({0.2, 0.4, 0.6});
    // Switching to black and back shows that the custom colour is remembered while another choice
    // is in use.
    sheet.setExtension(CanvasSizeSheet::Extension::black);
    EXPECT_FALSE(sheet.customSwatch()->isVisible());
    EXPECT_EQ(sheet.options()->fill->red, 0);
    sheet.setExtension(CanvasSizeSheet::Extension::custom);
    // Return confirms the sheet just as the button does, and the answer carries the custom colour,
    // not the white it began with.
    QTest::keyClick(&sheet, Qt::Key_Return);
    ASSERT_TRUE(answer && answer->fill);
    EXPECT_DOUBLE_EQ(answer->fill->red, 0.2);
    EXPECT_DOUBLE_EQ(answer->fill->green, 0.4);
    EXPECT_DOUBLE_EQ(answer->fill->blue, 0.6);
}

} // namespace
} // namespace lv::ui
