/*
 * Checks who gets a shortcut key when different kinds of widget have the keyboard. For each row of
 * a table it opens a fresh session, puts a canvas and one widget into a window, focuses the widget
 * and sends it Shift+"+". The two focus queries must agree with the table, and the layer's blend
 * mode and the undo list must change only for widgets that are not text fields. The order matters:
 * the window is shown and its events processed before the widget takes the focus from the canvas.
 */
#include "canvas/CanvasView.h"
#include "canvas/TextFieldFocus.h"
#include "session/EditorSession.h"
#include "support/SessionFixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace lv {
namespace {

// Shift+"+" cycles the active layer's blend mode from anywhere in the
// window, except while a text field of any kind has the keyboard: then the
// key is the field's.
TEST(TextFieldFocus, KeysTypedIntoAnyTextFieldStayOutOfTheDocument)
{
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        bool textField;
    };
    const std::vector<Case> cases = {
        {"line edit", [](QWidget* p) { return new QLineEdit(p); }, true},
        {"spin box", [](QWidget* p) { return new QSpinBox(p); }, true},
        {"double spin box", [](QWidget* p) { return new QDoubleSpinBox(p); }, true},
        {"text edit", [](QWidget* p) { return new QTextEdit(p); }, true},
        {"plain text edit", [](QWidget* p) { return new QPlainTextEdit(p); }, true},
        {"editable combo box",
         [](QWidget* p) {
             auto* combo = new QComboBox(p);
             // Being editable is what makes a combo box a text field here; the plain one further
             // down is expected not to count.
             combo->setEditable(true);
             return combo;
         },
         true},
        {"combo box", [](QWidget* p) { return new QComboBox(p); }, false},
        {"push button", [](QWidget* p) { return new QPushButton("Button", p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SessionFixture f;
        f.open({test::makeLayer()});
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* canvas = new CanvasView(f.s(), &window);
        canvas->setMinimumSize(200, 150);
        column->addWidget(canvas);
        QWidget* field = c.make(&window);
        field->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(field);
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents(); // the canvas claims the keyboard as it shows
        field->setFocus();
        // The key below goes to whatever has the focus, so a failed focus change would make the
        // rest of the case meaningless.
        ASSERT_EQ(QApplication::focusWidget(), field);
        // For spin boxes and editable combo boxes the focused widget is the outer control, as just
        // asserted, not the line edit inside it. The query must therefore recognise these controls
        // themselves.
        EXPECT_EQ(isTextField(field), c.textField);
        EXPECT_EQ(focusedTextField() != nullptr, c.textField);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus, Qt::ShiftModifier);
        const bool changed = f.s().activeLayer()->blendMode != LayerBlendMode::normal;
        EXPECT_EQ(changed, !c.textField);
        // Looks at the undo list too, so a field's key may not leave an undo step behind even if
        // the blend mode ends up unchanged.
        EXPECT_EQ(f.undoNames().empty(), c.textField);
    }
}

} // namespace
} // namespace lv
