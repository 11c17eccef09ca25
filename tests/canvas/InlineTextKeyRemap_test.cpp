// Keys of the person's own in the canvas's inline text editor: a moved
// editing command answers its new key, and its given-up key does nothing.
#include "canvas/CanvasKeyRemap.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasFixture.h"
#include "canvas/InlineTextEditor.h"
#include "text/TextDrafts.h"
#include "text/TextState.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace lv {
namespace {

// Owns a shown window with a canvas and puts a key remapper in place for the length of one test.
// The remapper is set through a free function rather than on the canvas, so the destructor has to
// take it out again or later tests would run with these keys.
struct RemappedEditor : test::CanvasFixture {
    QWidget window;
    CanvasView* canvas = nullptr;
    RemappedEditor() : CanvasFixture(400, 300)
    {
        window.resize(800, 600);
        canvas = new CanvasView(*session, &window);
        canvas->setGeometry(0, 0, 800, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowExposed(&window);
        s().target.tool.set(NavigationTool::type);
        // Decrease tracking moved from Alt+Left to Meta+Left; cancelling from Escape to Ctrl+Period.
        setTextEditingKeyRemapper([](const QKeyEvent& e) {
            RemappedKeyEvent out;
            // The keypad flag is masked out because arrow keys can carry it on some platforms, and
            // the exact comparisons below would then fail.
            const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
            if (e.key() == Qt::Key_Left && mods == Qt::MetaModifier)
                out.replacement = std::make_unique<QKeyEvent>(e.type(), Qt::Key_Left, Qt::AltModifier);
            else if (e.key() == Qt::Key_Period && mods == Qt::ControlModifier)
                out.replacement = std::make_unique<QKeyEvent>(e.type(), Qt::Key_Escape, Qt::NoModifier);
            else if ((e.key() == Qt::Key_Left && mods == Qt::AltModifier) || e.key() == Qt::Key_Escape)
                out.dropped = true;
            // A key that matches no branch, such as the letters typed in the test, goes back with
            // neither a replacement nor the dropped mark set.
            return out;
        });
    }
    ~RemappedEditor() { setTextEditingKeyRemapper({}); }
    void settle()
    {
        // Several rounds, since handling one event can post another. Deferred deletions are sent
        // explicitly because processEvents() outside a running event loop does not carry them out.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    InlineTextEditor* editor() { return canvas->findChild<InlineTextEditor*>(); }
    // Needs a text draft in progress, as the draft is dereferenced unchecked.
    double tracking() { return textState(s()).textDraft.get()->style.tracking; }
};

TEST(InlineTextKeyRemap, MovedEditingKeysReachTheEditorAsTheirBuiltInOnes)
{
    RemappedEditor f;
    beginTextDraft(f.s(), {50, 100});
    f.settle();
    InlineTextEditor* editor = f.editor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("ab"));
    // Read after typing, so that the comparison below measures the arrow key alone.
    const double before = f.tracking();
    QTest::keyClick(editor, Qt::Key_Left, Qt::MetaModifier);
    const double moved = f.tracking();
    EXPECT_LT(moved, before) << "the new key did not decrease tracking";
    QTest::keyClick(editor, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(f.tracking(), moved) << "the given-up key still works";
    EXPECT_EQ(textState(f.s()).textDraft.get()->style.content, "ab");

    // The pause after the key gives a cancellation time to take effect, so one that arrived late
    // would still be noticed. The next key needs the same editor to be alive.
    QTest::keyClick(editor, Qt::Key_Escape);
    f.settle();
    EXPECT_TRUE(textState(f.s()).textDraft.get()) << "Escape was given up";
    QTest::keyClick(editor, Qt::Key_Period, Qt::ControlModifier);
    f.settle();
    EXPECT_FALSE(textState(f.s()).textDraft.get()) << "the new cancelling key did not end the edit";
}

} // namespace
} // namespace lv
