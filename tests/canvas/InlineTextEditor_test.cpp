// The inline text editor: its rules driven through a recording host (typing,
// runs kept in step, the length limit, keys, typing undo, the held selection,
// input method composition, the handles and cursors), the type tool's press,
// drag and release on the canvas, and the widget itself under the offscreen
// platform (the keyboard, plain-text paste, the text-field rule).
#include "canvas/InlineTextController.h"
#include "canvas/InlineTextEditor.h"

#include "canvas/CanvasView.h"
#include "canvas/TextFieldFocus.h"
#include "model/LayerTextRuns.h"
#include "canvas/CanvasFixture.h"
#include "platform/base/Unicode.h"
#include "text/TextDraftPlacement.h"
#include "text/TextDrafts.h"
#include "text/TextRendering.h"
#include "text/TextState.h"
#include "text/TextStyleEdits.h"
#include "viewport/ViewportState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include <cstring>

namespace lv {
namespace {

using test::CanvasFixture;

class RecordingTextHost final : public InlineTextHost {
public:
    int redraws = 0, geometryChanges = 0, canvasSyncs = 0;
    std::vector<CursorKind> cursors;
    QString clipboard;
    bool keyboard = false;
    bool otherField = false;
    std::vector<std::function<void()>> pending;

    void redraw() override { ++redraws; }
    void geometryChanged() override { ++geometryChanges; }
    void setCursor(CursorKind cursor) override { cursors.push_back(cursor); }
    QString clipboardText() const override { return clipboard; }
    void setClipboardText(const QString& text) override { clipboard = text; }
    bool hasKeyboard() const override { return keyboard; }
    bool anotherTextFieldHasKeyboard() const override { return otherField; }
    void takeKeyboard() override { keyboard = true; }
    void later(std::function<void()> call) override { pending.push_back(std::move(call)); }
    void syncCanvas() override { ++canvasSyncs; }
    void caretMoved() override {}
    void runLater()
    {
        auto calls = std::move(pending);
        pending.clear();
        for (auto& call : calls) call();
    }
};

// A canvas with the document at the view's origin at zoom 1, and an editor
// that follows the session's draft as the canvas would.
struct EditorFixture : CanvasFixture {
    RecordingTextHost textHost;
    InlineTextController editor{*session, textHost};

    EditorFixture() : CanvasFixture(400, 300) { placeDocumentAtOrigin(); }

    TextDraft& draftCopy()
    {
        copy = *textState(s()).textDraft.get();
        return copy;
    }
    const TextDraft& draft() { return *textState(s()).textDraft.get(); }
    // The canvas feeds the editor every change of the draft.
    void follow()
    {
        if (textState(s()).textDraft.get()) editor.update(draft());
    }
    void open(gfx::Point at = {50, 100})
    {
        beginTextDraft(s(), at);
        follow();
        textHost.runLater();
    }
    void type(const QString& text)
    {
        for (const QChar c : text) {
            editor.insertText(QString(c));
            follow();
        }
    }
    void typeWhole(const QString& text)
    {
        editor.insertText(text);
        follow();
    }
    void perform(TextEditKey key, bool extend = false)
    {
        editor.perform(key, extend);
        follow();
    }
    std::string content() { return draft().style.content; }

    TextDraft copy;
};

CanvasKeyEvent keyOf(CanvasKey key, CanvasModifiers m = {})
{
    CanvasKeyEvent e;
    e.key = key;
    e.modifiers = m;
    return e;
}

TEST(InlineTextEditor, ANewPointTextBoxLiesOnItsOriginAtOneUnitPerPixel)
{
    EditorFixture f;
    f.open({50, 100});
    ASSERT_TRUE(f.editor.geometry());
    const TextBoxGeometry& g = *f.editor.geometry();
    EXPECT_EQ(g.logicalSize, textPictureSize(f.draft().style).value());
    EXPECT_EQ(g.transform.size, g.logicalSize);
    const gfx::Point anchor = f.view(f.draft().origin);
    EXPECT_NEAR(g.anchor.x, anchor.x, 1e-9);
    EXPECT_NEAR(g.anchor.y, anchor.y, 1e-9);
    EXPECT_TRUE(f.textHost.keyboard) << "a new draft takes the keyboard";
}

TEST(InlineTextEditor, TypingWritesEveryChangeIntoTheDraftAndItsEchoChangesNothing)
{
    EditorFixture f;
    f.open();
    f.type(QStringLiteral("Hello, wörld ✓"));
    EXPECT_EQ(f.content(), "Hello, wörld ✓");
    EXPECT_EQ(f.draft().selection, (TextRange{14, 0}));
    const int redraws = f.textHost.redraws;
    f.follow(); // the canvas passes the same draft again
    EXPECT_EQ(f.textHost.redraws, redraws) << "its own change does not come back into the text";
    EXPECT_EQ(f.editor.caretPosition(), 14);

    // Selecting "wörld" (UTF-16 7..12) by keys.
    f.perform(TextEditKey::left);
    f.perform(TextEditKey::left);
    for (int i = 0; i < 5; ++i) f.perform(TextEditKey::left, true);
    EXPECT_EQ(f.draft().selection, (TextRange{7, 5}));
    EXPECT_TRUE(f.undoNames().empty()) << "typing is not in the document's history";
}

// The runs follow the characters they colour when text is typed before,
// inside and after them, counted in UTF-16 units (an emoji is two).
TEST(InlineTextEditor, RunsOfColourAndFontSurviveTyping)
{
    struct Case {
        const char* name;
        int at;
        QString typed;
        std::vector<LayerTextColorRun> colours;
        std::vector<LayerTextFontRun> fonts;
    };
    // "a😀bc" with 😀b red (1..4) and c in a serif (4..5).
    const Case cases[] = {
        {"before", 0, "xy", {{3, 3, 1, 0, 0}}, {{6, 1, "DejaVuSerif"}}},
        {"inside", 3, "x", {{1, 4, 1, 0, 0}}, {{5, 1, "DejaVuSerif"}}},
        {"after the colour", 4, "x", {{1, 4, 1, 0, 0}}, {{5, 1, "DejaVuSerif"}}},
        {"after all", 5, "x🙂", {{1, 3, 1, 0, 0}}, {{4, 4, "DejaVuSerif"}}},
    };
    for (const Case& c : cases) {
        EditorFixture f;
        f.open();
        TextDraft& d = f.draftCopy();
        d.style.content = "a😀bc";
        applyTextColor(d.style, 1, 3, {1, 0, 0});
        applyTextFontName(d.style, "DejaVuSerif", 4, 1);
        d.selection = {c.at, 0};
        textState(f.s()).textDraft.set(d);
        f.follow();
        f.perform(TextEditKey::textStart);
        while (f.editor.caretPosition() < c.at) f.perform(TextEditKey::right);
        ASSERT_EQ(f.editor.caretPosition(), c.at) << c.name;
        f.typeWhole(c.typed);
        EXPECT_EQ(f.draft().style.colorRuns, c.colours) << c.name;
        EXPECT_EQ(f.draft().style.fontRuns, c.fonts) << c.name;
    }
}

TEST(InlineTextEditor, TextBeyondTheLengthLimitIsRefusedWhole)
{
    EditorFixture f;
    f.open();
    f.textHost.clipboard = QString(99'998, QLatin1Char('a'));
    f.perform(TextEditKey::paste);
    EXPECT_EQ(unicode::utf16Length(f.content()), 99'998);
    f.textHost.clipboard = QStringLiteral("abc");
    f.perform(TextEditKey::paste);
    EXPECT_EQ(unicode::utf16Length(f.content()), 99'998) << "a paste that would pass 100,000 units is refused as a whole";
    f.type(QStringLiteral("zz"));
    EXPECT_EQ(unicode::utf16Length(f.content()), 100'000);
    f.type(QStringLiteral("z"));
    EXPECT_EQ(unicode::utf16Length(f.content()), 100'000) << "typing simply stops";
}

TEST(InlineTextEditor, EscapeCancelsCtrlReturnCommitsReturnBreaksTheLine)
{
    EditorFixture f;
    f.open();
    f.type(QStringLiteral("One"));
    f.perform(TextEditKey::newLine);
    f.type(QStringLiteral("Two"));
    EXPECT_EQ(f.content(), "One\nTwo");
    EXPECT_TRUE(f.editor.commandKey(keyOf(CanvasKey::keypadEnter, test::command())));
    EXPECT_FALSE(textState(f.s()).textDraft.get());
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"New Text Layer"});

    f.open({10, 200});
    f.type(QStringLiteral("Gone"));
    EXPECT_TRUE(f.editor.commandKey(keyOf(CanvasKey::escape, test::shift())));
    EXPECT_FALSE(textState(f.s()).textDraft.get());
    EXPECT_EQ(f.undoNames().size(), 1u);
    EXPECT_FALSE(f.editor.commandKey(keyOf(CanvasKey::returnKey))) << "plain Return is text";
}

TEST(InlineTextEditor, AltArrowsStepTrackingAndLeading)
{
    EditorFixture f;
    f.open();
    TextDraft& d = f.draftCopy();
    d.style.fontSize = 20;
    textState(f.s()).textDraft.set(d);
    f.follow();
    EXPECT_TRUE(f.editor.commandKey(keyOf(CanvasKey::right, test::option() + test::shift())));
    EXPECT_EQ(f.draft().style.tracking, 10);
    EXPECT_TRUE(f.editor.commandKey(keyOf(CanvasKey::left, test::option())));
    EXPECT_EQ(f.draft().style.tracking, 9);
    EXPECT_TRUE(f.editor.commandKey(keyOf(CanvasKey::up, test::option())));
    EXPECT_EQ(f.draft().style.leading, 23) << "automatic leading starts from 1.2 × the size";
    EXPECT_TRUE(f.editor.commandKey(keyOf(CanvasKey::down, test::option() + test::shift())));
    EXPECT_EQ(f.draft().style.leading, 33);
}

TEST(InlineTextEditor, UndoStepsThroughTypingOnly)
{
    EditorFixture f;
    f.open();
    f.type(QStringLiteral("Hello"));
    f.perform(TextEditKey::selectAll);
    f.typeWhole(QStringLiteral("Bye"));
    f.perform(TextEditKey::deleteBackward);
    EXPECT_EQ(f.content(), "By");
    f.perform(TextEditKey::undo);
    EXPECT_EQ(f.content(), "Bye");
    f.perform(TextEditKey::undo);
    EXPECT_EQ(f.content(), "Hello");
    EXPECT_EQ(f.draft().selection, (TextRange{0, 5})) << "the selection from before";
    f.perform(TextEditKey::undo);
    EXPECT_EQ(f.content(), "") << "typing a word is one step";
    f.perform(TextEditKey::redo);
    EXPECT_EQ(f.content(), "Hello");
    EXPECT_TRUE(f.undoNames().empty());

    // Another draft starts with nothing to undo.
    cancelTextDraft(f.s());
    f.open({20, 40});
    EXPECT_FALSE(f.editor.canUndo());
}

TEST(InlineTextEditor, ASelectionIsHeldForOtherControlsWhenTheKeyboardLeaves)
{
    EditorFixture f;
    f.open();
    f.type(QStringLiteral("Hello world"));
    f.perform(TextEditKey::wordLeft);
    f.perform(TextEditKey::lineEnd, true);
    EXPECT_EQ(f.draft().selection, (TextRange{6, 5}));
    f.editor.focusLost();
    EXPECT_TRUE(f.editor.holdsSelection());
    // An options-bar control colours the held selection.
    textState(f.s()).services.setTextColor(f.s(), f.draft().selection, {1, 0, 0});
    f.follow();
    EXPECT_EQ(f.draft().style.colorRuns, (std::vector<LayerTextColorRun>{{6, 5, 1, 0, 0}}));
    EXPECT_EQ(f.editor.selection(), (TextRange{6, 5})) << "shown again";
    // A key that reaches the text ends the hold.
    f.perform(TextEditKey::right);
    EXPECT_FALSE(f.editor.holdsSelection());
    EXPECT_EQ(f.draft().selection, (TextRange{11, 0}));
}

TEST(InlineTextEditor, AnInputMethodComposesInPlaceAndCommitsAsOneStep)
{
    EditorFixture f;
    f.open();
    f.type(QStringLiteral("ab"));
    f.editor.inputMethod({}, QStringLiteral("に"), 0, 0, 1);
    f.follow();
    f.editor.inputMethod({}, QStringLiteral("にほ"), 0, 0, 2);
    f.follow();
    EXPECT_EQ(f.content(), "abにほ");
    EXPECT_EQ(f.editor.markedRange(), (TextRange{2, 2}));
    // A style change meanwhile leaves the composition alone.
    setTextFontSize(f.s(), 30);
    f.follow();
    EXPECT_EQ(f.editor.markedRange(), (TextRange{2, 2}));
    f.editor.inputMethod(QStringLiteral("日本"), {}, 0, 0, 0);
    f.follow();
    EXPECT_EQ(f.content(), "ab日本");
    EXPECT_FALSE(f.editor.markedRange());
    EXPECT_EQ(f.editor.caretPosition(), 4);
    f.perform(TextEditKey::undo);
    EXPECT_EQ(f.content(), "ab");
}

TEST(InlineTextEditor, HandlesShowResizeCursorsThatTurnWithTheBox)
{
    for (const bool flipped : {false, true}) {
        EditorFixture f;
        TextDraft draft;
        draft.id = Uuid::random();
        draft.documentID = f.s().document()->id;
        draft.style.content = "Box";
        draft.style.boxSize = gfx::Size{200, 100};
        LayerTransform t;
        t.origin = {100, 100};
        t.size = {200, 100};
        t.rotation = 30;
        t.flipX = flipped;
        draft.transform = t;
        draft.origin = t.origin;
        textState(f.s()).textDraft.set(draft);
        f.follow();
        const auto at = [&](double u, double v) { return f.view(t.documentPoint(u, v)); };
        EXPECT_EQ(f.editor.cursorAt(at(0.5, 0)), CursorKind::resizeDiagonalRising) << "top, one sector on";
        EXPECT_EQ(f.editor.cursorAt(at(1, 0.5)), CursorKind::resizeDiagonalFalling);
        EXPECT_EQ(f.editor.cursorAt(at(0, 0)), CursorKind::resizeUpDown);
        EXPECT_EQ(f.editor.cursorAt(at(0.5, 0.5)), CursorKind::iBeam);
        EXPECT_EQ(f.editor.cursorAt(at(3, 3)), CursorKind::arrow);
    }
}

TEST(InlineTextEditor, DraggingAHandleReflowsBoxTextAndTurnsPointTextIntoBoxText)
{
    EditorFixture f;
    f.open({40, 100});
    f.type(QStringLiteral("Words that wrap"));
    const TextBoxGeometry g = *f.editor.geometry();
    const gfx::Point right = f.view(g.transform.documentPoint(1, 0.5));
    f.editor.mouseDown(right, 1, false);
    EXPECT_TRUE(f.draft().style.boxSize) << "a press on a handle makes box text";
    EXPECT_EQ(*f.draft().style.boxSize, g.logicalSize);
    f.follow();
    f.editor.mouseDragged({right.x - 200, right.y});
    f.follow();
    f.editor.mouseUp();
    ASSERT_TRUE(f.draft().style.boxSize);
    EXPECT_NEAR(f.draft().style.boxSize->width, std::round(g.logicalSize.width - 200), 1e-9);
    EXPECT_EQ(f.textHost.canvasSyncs, 1);
    EXPECT_TRUE(f.editor.layout()->overflows()) << "the words wrap onto a line the box has no room for";
    ASSERT_TRUE(commitOpenTextDraft(f.s()));
    const ImageLayer& layer = f.s().document()->layers.back();
    EXPECT_EQ(layer.asset->image->width(), int64_t(std::round(g.logicalSize.width - 200)));
}

TEST(InlineTextEditor, ZoomMovesTheBoxAndLeavesTheTextAlone)
{
    EditorFixture f;
    f.open();
    f.type(QStringLiteral("Zoom"));
    const TextBoxGeometry before = *f.editor.geometry();
    const int changes = f.textHost.geometryChanges;
    viewportState(f.s()).viewport.modify([](CanvasViewport& v) { v.zoom = 2; });
    f.follow();
    EXPECT_EQ(f.textHost.geometryChanges, changes + 1);
    EXPECT_EQ(f.editor.geometry()->scale, 2 * before.scale);
    EXPECT_EQ(f.editor.caretPosition(), 4);
    EXPECT_EQ(f.content(), "Zoom");
}

// ---- The type tool on the canvas ----

TEST(TypeToolOnCanvas, PressDragAndReleaseOpenPointOrBoxText)
{
    struct Case {
        gfx::Point from, to;
        std::optional<gfx::Size> box; // none: point text
        gfx::Point origin;            // of the rectangle
    };
    const Case cases[] = {
        {{50, 60}, {50, 60}, std::nullopt, {50, 60}},
        {{50.6, 60.1}, {54.2, 63.8}, std::nullopt, {50.6, 60.1}}, // 3.4 × 3.9
        {{50, 60}, {53, 260}, gfx::Size{16, 200}, {50, 60}},
        {{50.3, 60.2}, {10.4, 20.6}, gfx::Size{40, 39}, {10, 21}},
    };
    for (const Case& c : cases) {
        CanvasFixture f(400, 300);
        f.placeDocumentAtOrigin();
        f.s().target.tool.set(NavigationTool::type);
        f.c().mouseDown(CanvasFixture::at(f.view(c.from)));
        f.c().mouseDragged(CanvasFixture::at(f.view(c.to)));
        f.c().mouseUp(CanvasFixture::at(f.view(c.to)));
        const auto& draft = textState(f.s()).textDraft.get();
        ASSERT_TRUE(draft) << c.to.x;
        EXPECT_EQ(draft->style.boxSize, c.box) << c.to.x;
        if (c.box) {
            EXPECT_NEAR(draft->origin.x, c.origin.x, 1e-9);
            EXPECT_NEAR(draft->origin.y, c.origin.y, 1e-9);
        } else {
            EXPECT_NEAR(draft->origin.x, c.origin.x - textPadding, 1e-9) << "point text starts at the press";
        }
    }
}

TEST(TypeToolOnCanvas, APressOnTextEditsItAPressElsewhereCommitsFirst)
{
    CanvasFixture f(400, 300);
    f.placeDocumentAtOrigin();
    LayerTextStyle style;
    style.content = "Edit me";
    style.fontSize = 30;
    const gfx::ImageRef image = *renderTextImage(style);
    ImageLayer text = ImageLayer::fromImportedImage(ImportedImage{image, image, "Edit me", nullptr}, 100, 100);
    text.text = LayerText{style, image};
    f.s().updateDocument([&](CanvasDocument& doc) { doc.layers.push_back(text); });
    f.s().target.tool.set(NavigationTool::type);
    gfx::Point pressed;
    f.c().pressInlineTextEditor = [&](gfx::Point p) { pressed = p; };

    const gfx::Point inside = f.view({110, 110});
    f.click(inside);
    const auto& draft = textState(f.s()).textDraft.get();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->layerID, text.id);
    EXPECT_EQ(f.s().activeLayerID(), text.id);
    EXPECT_EQ(pressed, inside) << "the press goes on to place the caret";

    // An invalid draft cannot be committed: a press changes nothing.
    TextDraft spoilt = *draft;
    spoilt.style.tracking = 5000;
    textState(f.s()).textDraft.set(spoilt);
    f.click(f.view({300, 250}));
    EXPECT_EQ(textState(f.s()).textDraft.get(), spoilt);

    // Escape while a box is dragged leaves no box and no draft.
    cancelTextDraft(f.s());
    f.c().mouseDown(CanvasFixture::at(f.view({300, 200})));
    f.c().mouseDragged(CanvasFixture::at(f.view({350, 260})));
    EXPECT_TRUE(f.c().textBoxRect());
    EXPECT_TRUE(f.key(CanvasKey::escape));
    EXPECT_FALSE(f.c().textBoxRect());
    f.c().mouseUp(CanvasFixture::at(f.view({350, 260})));
    EXPECT_FALSE(textState(f.s()).textDraft.get());
}

// ---- The widget ----

struct WidgetFixture : CanvasFixture {
    QWidget window;
    CanvasView* canvas = nullptr;
    WidgetFixture() : CanvasFixture(400, 300)
    {
        window.resize(800, 600);
        canvas = new CanvasView(*session, &window);
        canvas->setGeometry(0, 0, 800, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowExposed(&window);
        s().target.tool.set(NavigationTool::type);
    }
    InlineTextEditor* editor() { return canvas->findChild<InlineTextEditor*>(); }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST(InlineTextEditorWidget, TheKeyboardTypesIntoTheDraftAndToolLettersStayText)
{
    WidgetFixture f;
    beginTextDraft(f.s(), {50, 100});
    f.settle();
    InlineTextEditor* editor = f.editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_TRUE(isTextField(editor));
    EXPECT_EQ(editor->accessibleName(), "Canvas text");
    QTest::keyClicks(editor, QStringLiteral("bmv"));
    EXPECT_EQ(textState(f.s()).textDraft.get()->style.content, "bmv");
    EXPECT_EQ(f.s().target.tool.get(), NavigationTool::type) << "tool letters typed as text";

    // Rich text on the clipboard pastes as its plain characters.
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b>bold</b>"));
    mime->setText(QStringLiteral("bold"));
    QGuiApplication::clipboard()->setMimeData(mime);
    QTest::keySequence(editor, QKeySequence::Paste);
    EXPECT_EQ(textState(f.s()).textDraft.get()->style.content, "bmvbold");
    EXPECT_FALSE(textState(f.s()).textDraft.get()->style.fontRuns);

    QInputMethodEvent composing(QStringLiteral("ü"), {});
    QApplication::sendEvent(editor, &composing);
    QInputMethodEvent committing;
    committing.setCommitString(QStringLiteral("ü"));
    QApplication::sendEvent(editor, &committing);
    EXPECT_EQ(textState(f.s()).textDraft.get()->style.content, "bmvboldü");

    QTest::keyClick(editor, Qt::Key_Escape);
    f.settle();
    EXPECT_FALSE(textState(f.s()).textDraft.get());
    EXPECT_FALSE(f.editor());
    EXPECT_EQ(QApplication::focusWidget(), f.canvas) << "the keyboard goes back to the canvas";
}

TEST(InlineTextEditorWidget, TheDraftOnTheCanvasIsTheCommittedLayersPicture)
{
    WidgetFixture f;
    beginTextDraft(f.s(), {50, 100});
    f.settle();
    QTest::keyClicks(f.editor(), QStringLiteral("Same pixels"));
    f.settle();
    const auto drawn = f.canvas->controller().draftTextImage();
    ASSERT_TRUE(drawn);
    const LayerTransform shown = drawn->transform;
    QTest::keyClick(f.editor(), Qt::Key_Return, Qt::ControlModifier);
    f.settle();
    const ImageLayer& layer = f.s().document()->layers.back();
    ASSERT_TRUE(layer.text);
    EXPECT_EQ(layer.transform, shown);
    const auto a = drawn->image->pixels(), b = layer.asset->image->pixels();
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    for (int y = 0; y < int(a.height); ++y)
        ASSERT_EQ(std::memcmp(a.row(y), b.row(y), size_t(a.width) * 4), 0) << "row " << y;
}

} // namespace
} // namespace lv
