// Formatting edits land in the open draft, else in the defaults, and are
// dropped when they would make the style invalid.
#include "text/TextStyleEdits.h"

#include "support/SessionFixtures.h"
#include "text/TextDrafts.h"
#include "text/TextRendering.h"
#include "text/TextState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lv {
namespace {

using test::SessionFixture;

// The same image serves as the layer's picture and as the one noted in its text record; a layer
// whose two images differ counts as painted over. The render result is dereferenced, so the style
// must be one that renders.
ImageLayer textLayer(const LayerTextStyle& style)
{
    const gfx::ImageRef image = *renderTextImage(style);
    ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{image, image, "Text", nullptr}, 0, 0);
    layer.text = LayerText{style, image};
    return layer;
}

TEST(TextStyleEdits, EachEditChangesTheStyleAsItsRuleSays)
{
    struct Case {
        const char* name;
        std::function<void(LayerTextStyle&)> start;
        std::function<void(EditorSession&)> edit;
        std::function<bool(const LayerTextStyle&)> expect;
    };
    const auto none = [](LayerTextStyle&) {};
    // Out-of-range input is treated in two ways. Typed sizes and leadings are pulled to the
    // limits, 1...2000 and 0...5000, while a scrubbed leading of 6000, a field written as 2500 and
    // a tracking step to 1005 or -105 are dropped whole, so the old value stays. Leading 0 means
    // automatic, 1.2 × the size: at size 50 that is 60, so tightening by 1 gives 59 and loosening
    // by 10 gives 70. Tightening 5 by 10 halts at 1, as 0 would turn automatic leading back on.
    const Case cases[] = {
        {"size 0 sets 1", none, [](EditorSession& s) { setTextFontSize(s, 0); },
         [](const LayerTextStyle& t) { return t.fontSize == 1; }},
        {"size 5000 sets 2000", none, [](EditorSession& s) { setTextFontSize(s, 5000); },
         [](const LayerTextStyle& t) { return t.fontSize == 2000; }},
        {"size NaN changes nothing", none,
         [](EditorSession& s) { setTextFontSize(s, std::numeric_limits<double>::quiet_NaN()); },
         [](const LayerTextStyle& t) { return t.fontSize == 72; }},
        {"typed leading -3 is automatic", [](LayerTextStyle& t) { t.leading = 40; },
         [](EditorSession& s) { setTextLeading(s, -3); }, [](const LayerTextStyle& t) { return t.leading == 0; }},
        {"typed leading 9000 sets 5000", none, [](EditorSession& s) { setTextLeading(s, 9000); },
         [](const LayerTextStyle& t) { return t.leading == 5000; }},
        {"scrubbed leading -3 is automatic", [](LayerTextStyle& t) { t.leading = 40; },
         [](EditorSession& s) { scrubTextLeading(s, -3); }, [](const LayerTextStyle& t) { return t.leading == 0; }},
        {"scrubbed leading 6000 changes nothing", [](LayerTextStyle& t) { t.leading = 40; },
         [](EditorSession& s) { scrubTextLeading(s, 6000); }, [](const LayerTextStyle& t) { return t.leading == 40; }},
        {"tracking 995 + 10 changes nothing", [](LayerTextStyle& t) { t.tracking = 995; },
         [](EditorSession& s) { increaseTextTracking(s, 10); },
         [](const LayerTextStyle& t) { return t.tracking == 995; }},
        {"tracking 995 + 5 gives 1000", [](LayerTextStyle& t) { t.tracking = 995; },
         [](EditorSession& s) { increaseTextTracking(s, 5); },
         [](const LayerTextStyle& t) { return t.tracking == 1000; }},
        {"tracking -95 - 10 changes nothing", [](LayerTextStyle& t) { t.tracking = -95; },
         [](EditorSession& s) { decreaseTextTracking(s, 10); },
         [](const LayerTextStyle& t) { return t.tracking == -95; }},
        {"tighten automatic leading of size 50", [](LayerTextStyle& t) { t.fontSize = 50; },
         [](EditorSession& s) { tightenTextLeading(s, 1); }, [](const LayerTextStyle& t) { return t.leading == 59; }},
        {"loosen automatic leading of size 50", [](LayerTextStyle& t) { t.fontSize = 50; },
         [](EditorSession& s) { loosenTextLeading(s, 10); }, [](const LayerTextStyle& t) { return t.leading == 70; }},
        {"tightening stops at 1", [](LayerTextStyle& t) { t.leading = 5; },
         [](EditorSession& s) { tightenTextLeading(s, 10); }, [](const LayerTextStyle& t) { return t.leading == 1; }},
        {"alignment", none, [](EditorSession& s) { setTextAlignment(s, TextAlignment::right); },
         [](const LayerTextStyle& t) { return t.alignment == TextAlignment::right; }},
        {"a field written as it is", none,
         [](EditorSession& s) { setTextStyleValue(s, TextStyleField::tracking, -100); },
         [](const LayerTextStyle& t) { return t.tracking == -100; }},
        {"a field written out of range is dropped", none,
         [](EditorSession& s) { setTextStyleValue(s, TextStyleField::fontSize, 2500); },
         [](const LayerTextStyle& t) { return t.fontSize == 72; }},
        {"colour of a selection", [](LayerTextStyle& t) { t.content = "Hello"; },
         [](EditorSession& s) { setTextColor(s, {2, 3}, {1, 0, 0}); },
         [](const LayerTextStyle& t) {
             // Location 2, length 3: "llo" turns red through a run, and the style's base colour
             // stays black.
             return t.red == 0 && t.colorRuns == std::vector<LayerTextColorRun>{{2, 3, 1, 0, 0}};
         }},
        {"colour at a caret recolours all", [](LayerTextStyle& t) { t.content = "Hello"; },
         [](EditorSession& s) {
             // Gives the "e" a blue run first, so that the caret edit after it, of length 0, has a
             // run to clear as well as a base colour to set.
             setTextColor(s, {1, 1}, {0, 0, 1});
             setTextColor(s, {2, 0}, {1, 0, 0});
         },
         [](const LayerTextStyle& t) { return t.red == 1 && !t.colorRuns; }},
        {"a colour out of range is dropped", none, [](EditorSession& s) { setTextColor(s, {0, 0}, {1.5, 0, 0}); },
         [](const LayerTextStyle& t) { return t.red == 0; }},
        {"font of a selection", [](LayerTextStyle& t) { t.content = "Hello"; },
         [](EditorSession& s) { setTextFontName(s, "DejaVuSerif", {0, 2}); },
         [](const LayerTextStyle& t) { return t.fontRuns == std::vector<LayerTextFontRun>{{0, 2, "DejaVuSerif"}}; }},
        {"an empty font name changes nothing", none, [](EditorSession& s) { setTextFontName(s, "", {0, 0}); },
         [](const LayerTextStyle& t) { return t.fontName == LayerTextStyle{}.fontName; }},
        {"restored colour keeps runs of the same text",
         [](LayerTextStyle& t) { t.content = "Hello"; },
         [](EditorSession& s) {
             // Taken from wherever the edit will land, and before the colour changes, so that its
             // content is the same "Hello" as that of the style being restored.
             LayerTextStyle saved = textState(s).textDraft.get() ? textState(s).textDraft.get()->style
                                                                 : textState(s).textDefaults.get();
             saved.green = 1;
             saved.colorRuns = std::vector<LayerTextColorRun>{{0, 1, 0, 0, 1}};
             // A colour set at a caret also clears the runs, so red back at 0 and runs present
             // afterwards must come from the restore.
             setTextColor(s, {0, 0}, {1, 0, 0});
             restoreTextColor(s, saved);
         },
         [](const LayerTextStyle& t) { return t.red == 0 && t.green == 1 && t.colorRuns.has_value(); }},
        {"restored colour of another text drops runs", [](LayerTextStyle& t) { t.content = "Hello"; },
         [](EditorSession& s) {
             LayerTextStyle saved;
             // One letter short of "Hello". The run on the first letter would fit both texts, but
             // differing content is enough to drop it; the base colour is restored all the same.
             saved.content = "Hell";
             saved.blue = 1;
             saved.colorRuns = std::vector<LayerTextColorRun>{{0, 1, 0, 1, 0}};
             restoreTextColor(s, saved);
         },
         [](const LayerTextStyle& t) { return t.blue == 1 && !t.colorRuns; }},
    };
    for (const bool withDraft : {false, true})
        for (const Case& c : cases) {
            SessionFixture f;
            f.open({test::makeLayer()});
            LayerTextStyle start;
            c.start(start);
            if (withDraft) {
                beginTextDraft(f.s(), {10, 10});
                // Changes a copy and stores it back whole. Red comes from the draft just begun,
                // the other style fields from the row's start style.
                TextDraft draft = *textState(f.s()).textDraft.get();
                start.red = draft.style.red;
                draft.style = start;
                textState(f.s()).textDraft.set(draft);
            } else {
                textState(f.s()).textDefaults.set(start);
            }
            c.edit(f.s());
            const LayerTextStyle& result = withDraft ? textState(f.s()).textDraft.get()->style
                                                     : textState(f.s()).textDefaults.get();
            EXPECT_TRUE(c.expect(result)) << c.name << (withDraft ? " (draft)" : " (defaults)");
            if (withDraft) {
                // The defaults still equal a fresh style, so neither opening the draft nor editing
                // it has leaked into them.
                EXPECT_EQ(textState(f.s()).textDefaults.get(), LayerTextStyle{}) << c.name << ": only the draft";
            }
            // Neither a draft nor the defaults belong to the document's history, so an edit must
            // not leave an undo step.
            EXPECT_TRUE(f.undoNames().empty()) << c.name;
        }
}

TEST(TextStyleEdits, AnEditableActiveTextLayerIsOpenedFirstAndChangedOnlyOnCommit)
{
    SessionFixture f;
    f.open({textLayer(LayerTextStyle{})});
    const gfx::ImageRef picture = f.layer(0).asset->image;
    // No draft is open and the active layer's picture still matches its text record, so the edit
    // opens that layer as a draft, switches to the type tool and goes into the draft.
    setTextAlignment(f.s(), TextAlignment::center);
    ASSERT_TRUE(textState(f.s()).textDraft.get());
    EXPECT_EQ(f.s().target.tool.get(), NavigationTool::type);
    EXPECT_EQ(textState(f.s()).textDraft.get()->style.alignment, TextAlignment::center);
    EXPECT_EQ(f.layer(0).asset->image, picture);
    EXPECT_EQ(textState(f.s()).textDefaults.get().alignment, TextAlignment::left);

    // A text layer painted over is pixels: the edit goes to the defaults.
    SessionFixture g;
    ImageLayer painted = textLayer(LayerTextStyle{});
    // Replaces the picture alone; the text record keeps the rendered one, and the mismatch marks
    // the layer as painted.
    painted.asset->image = test::makeImage();
    g.open({painted});
    setTextFontSize(g.s(), 48);
    EXPECT_FALSE(textState(g.s()).textDraft.get());
    EXPECT_EQ(textState(g.s()).textDefaults.get().fontSize, 48);
}

TEST(TextStyleEdits, AnEqualDraftIsStoredAgainButEqualDefaultsNotifyNobody)
{
    SessionFixture f;
    f.open({test::makeLayer()});
    test::NoticeCounter defaults(textState(f.s()).textDefaults.changed());
    // 72 is the default size already, so the new value would equal the stored one and no notice
    // goes out.
    setTextFontSize(f.s(), 72);
    EXPECT_EQ(defaults.count, 0);
    beginTextDraft(f.s(), {10, 10});
    // Subscribed after the draft has been opened, so that the opening is not counted. Writing the
    // draft's own size back still stores it and sends one notice.
    test::NoticeCounter draft(textState(f.s()).textDraft.changed());
    setTextFontSize(f.s(), textState(f.s()).textDraft.get()->style.fontSize);
    EXPECT_EQ(draft.count, 1);
}

TEST(TextStyleEdits, TheShownFontIsTheSelectionsOneFontOrTheOneBeforeTheCaret)
{
    // "a😀bcdef": the emoji takes units 1 and 2; Serif covers units 1...3, Mono units 5...6.
    LayerTextStyle style;
    // Ranges count UTF-16 units, so the emoji takes two of the text's eight: a is 0, the emoji 1
    // and 2, b 3, c 4, d 5, e 6, f 7. Units 0, 4 and 7 have no run and show the base font.
    style.content = "a\U0001F600bcdef";
    style.fontName = "Base";
    style.fontRuns = std::vector<LayerTextFontRun>{{1, 3, "Serif"}, {5, 2, "Mono"}};
    struct Case {
        TextRange selection;
        const char* shown;
    };
    // A caret takes the font of the unit before it: at 1 that is "a", Base, though unit 1 begins
    // the Serif run, and at 7 it is unit 6, Mono. At 0 nothing stands before it, so unit 0 counts.
    // A range gives a name if its units agree, else an empty string: {3, 2} covers unit 3 in Serif
    // and unit 4 in Base.
    for (const Case& c : std::vector<Case>{{{0, 0}, "Base"},  // a caret at the start: the first unit's
                                           {{1, 0}, "Base"},  // after "a"
                                           {{3, 0}, "Serif"}, // after the emoji
                                           {{1, 2}, "Serif"}, // the emoji alone
                                           {{1, 3}, "Serif"}, // the whole run
                                           {{0, 2}, ""},      // "a" and half the run: mixed
                                           {{3, 2}, ""},      // the run's end and the base font after it
                                           {{5, 2}, "Mono"},
                                           {{7, 0}, "Mono"}}) // a caret at the end
        EXPECT_EQ(shownFontName(style, c.selection), c.shown) << c.selection.location << "+" << c.selection.length;
}

} // namespace
} // namespace lv
