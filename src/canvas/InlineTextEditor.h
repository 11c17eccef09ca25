#pragma once
// The inline text editor over the canvas: while a text draft is open, the
// canvas carries one of these. It shows no glyphs (the canvas draws the
// draft's own picture); it draws the caret, the selection, the text an input
// method composes, the box frame and its eight handles, all turned, scaled
// and mirrored with the box, and it takes the keyboard and the input method.
// It counts as a text field (canvas/TextFieldFocus.h). Its rules live in
// InlineTextController.

#include <QWidget>

#include <functional>
#include <memory>

namespace lv {

class EditorSession;
class InlineTextController;
struct TextDraft;

class InlineTextEditor final : public QWidget {
    Q_OBJECT
public:
    // Covers the canvas (its parent); only the box and its handles take the pointer.
    InlineTextEditor(EditorSession& session, QWidget* canvas, std::function<void()> syncCanvas);
    ~InlineTextEditor() override;

    InlineTextController& controller() const;
    // Follows a state of the session's draft.
    void followDraft(const TextDraft& draft);
    // A type-tool press on the canvas that opened a text layer: the caret
    // goes to the pressed character, and the drag that follows selects.
    void pressFromCanvas(QPoint point, Qt::KeyboardModifiers modifiers);
    void dragFromCanvas(QPoint point);
    void releaseFromCanvas();

public Q_SLOTS:
    // The Edit menu's Undo and Redo while the editor has the keyboard: typing only.
    void undo();
    void redo();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lv
