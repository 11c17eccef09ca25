#include "canvas/InlineTextEditor.h"

#include "canvas/CanvasColors.h"
#include "canvas/CursorImages.h"
#include "canvas/InlineTextController.h"
#include "canvas/TextFieldFocus.h"
#include "color/ColorState.h"
#include "session/EditorSession.h"
#include "text/TextState.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace lv {

namespace {

QTransform qtransform(const gfx::AffineTransform& t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }

QPointF qpoint(gfx::Point p) { return {p.x, p.y}; }

gfx::Point pointOf(const QPointF& p) { return {p.x(), p.y()}; }

// The editing key a press means by the platform's standard bindings, and
// whether it extends the selection.
std::optional<std::pair<TextEditKey, bool>> editingKey(const QKeyEvent& e)
{
    using K = QKeySequence;
    static const std::pair<K::StandardKey, std::pair<TextEditKey, bool>> table[] = {
        {K::MoveToNextChar, {TextEditKey::right, false}},
        {K::MoveToPreviousChar, {TextEditKey::left, false}},
        {K::MoveToNextWord, {TextEditKey::wordRight, false}},
        {K::MoveToPreviousWord, {TextEditKey::wordLeft, false}},
        {K::MoveToNextLine, {TextEditKey::down, false}},
        {K::MoveToPreviousLine, {TextEditKey::up, false}},
        {K::MoveToStartOfLine, {TextEditKey::lineStart, false}},
        {K::MoveToEndOfLine, {TextEditKey::lineEnd, false}},
        {K::MoveToStartOfDocument, {TextEditKey::textStart, false}},
        {K::MoveToEndOfDocument, {TextEditKey::textEnd, false}},
        {K::SelectNextChar, {TextEditKey::right, true}},
        {K::SelectPreviousChar, {TextEditKey::left, true}},
        {K::SelectNextWord, {TextEditKey::wordRight, true}},
        {K::SelectPreviousWord, {TextEditKey::wordLeft, true}},
        {K::SelectNextLine, {TextEditKey::down, true}},
        {K::SelectPreviousLine, {TextEditKey::up, true}},
        {K::SelectStartOfLine, {TextEditKey::lineStart, true}},
        {K::SelectEndOfLine, {TextEditKey::lineEnd, true}},
        {K::SelectStartOfDocument, {TextEditKey::textStart, true}},
        {K::SelectEndOfDocument, {TextEditKey::textEnd, true}},
        {K::SelectAll, {TextEditKey::selectAll, false}},
        {K::Delete, {TextEditKey::deleteForward, false}},
        {K::DeleteStartOfWord, {TextEditKey::deleteWordBackward, false}},
        {K::DeleteEndOfWord, {TextEditKey::deleteWordForward, false}},
        {K::Undo, {TextEditKey::undo, false}},
        {K::Redo, {TextEditKey::redo, false}},
        {K::Copy, {TextEditKey::copy, false}},
        {K::Cut, {TextEditKey::cut, false}},
        {K::Paste, {TextEditKey::paste, false}},
        {K::InsertParagraphSeparator, {TextEditKey::newLine, false}},
        {K::InsertLineSeparator, {TextEditKey::newLine, false}},
    };
    for (const auto& [sequence, key] : table)
        if (e.matches(sequence)) return key;
    const Qt::KeyboardModifiers m = e.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (e.key() == Qt::Key_Backspace && (m == Qt::NoModifier)) return std::pair{TextEditKey::deleteBackward, false};
    if (e.key() == Qt::Key_Tab && m == Qt::NoModifier) return std::pair{TextEditKey::tab, false};
    return std::nullopt;
}

// The text a press types: printable, without Ctrl or Meta.
QString typedText(const QKeyEvent& e)
{
    if (e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return {};
    QString text = e.text();
    for (const QChar c : text)
        if (!c.isPrint() && c != QLatin1Char('\t')) return {};
    return text;
}

CanvasKeyEvent commandKeyOf(const QKeyEvent& e)
{
    CanvasKeyEvent out;
    switch (e.key()) {
    case Qt::Key_Escape: out.key = CanvasKey::escape; break;
    case Qt::Key_Return: out.key = CanvasKey::returnKey; break;
    case Qt::Key_Enter: out.key = CanvasKey::keypadEnter; break;
    case Qt::Key_Left: out.key = CanvasKey::left; break;
    case Qt::Key_Right: out.key = CanvasKey::right; break;
    case Qt::Key_Up: out.key = CanvasKey::up; break;
    case Qt::Key_Down: out.key = CanvasKey::down; break;
    default: out.key = CanvasKey::other; break;
    }
    const Qt::KeyboardModifiers m = e.modifiers();
    out.modifiers.shift = m.testFlag(Qt::ShiftModifier);
    out.modifiers.command = m.testFlag(Qt::ControlModifier);
    out.modifiers.option = m.testFlag(Qt::AltModifier);
    out.modifiers.control = m.testFlag(Qt::MetaModifier);
    return out;
}

} // namespace

struct InlineTextEditor::Impl final : InlineTextHost {
    InlineTextEditor& view;
    EditorSession& session;
    InlineTextController controller;
    int blinkTimer = 0;
    bool caretOn = true;
    bool forwarding = false;
    std::function<void()> syncCanvasNow;

    Impl(InlineTextEditor& v, EditorSession& s) : view(v), session(s), controller(s, *this) {}

    void redraw() override
    {
        caretOn = true;
        view.QWidget::update();
    }
    void geometryChanged() override
    {
        updateMask();
        view.QWidget::update();
    }
    void setCursor(CursorKind cursor) override
    {
        view.setCursor(qtCursor(CanvasCursor(cursor), std::max(1.0, view.devicePixelRatioF())));
    }
    QString clipboardText() const override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasText() ? data->text() : QString();
    }
    void setClipboardText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
    bool hasKeyboard() const override { return view.hasFocus(); }
    bool anotherTextFieldHasKeyboard() const override
    {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus != &view && isTextField(focus);
    }
    void takeKeyboard() override
    {
        if (view.isVisible()) view.setFocus(Qt::OtherFocusReason);
    }
    void later(std::function<void()> call) override
    {
        QTimer::singleShot(0, &view, [call = std::move(call)] { call(); });
    }
    // The canvas follows the session on its next turn; a resize step is drawn at once.
    void syncCanvas() override
    {
        if (syncCanvasNow) syncCanvasNow();
    }
    void caretMoved() override
    {
        if (view.hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImSurroundingText |
                                                                    Qt::ImCursorPosition | Qt::ImAnchorPosition);
    }

    void updateMask()
    {
        const auto& g = controller.geometry();
        if (!g) return;
        const double ratio = g->logicalSize.width > 0 ? g->transform.size.width * g->scale / g->logicalSize.width : 1;
        // The handles' reach, the squares that stick out, and a couple of points of slack.
        const double m = std::max(g->handleReach(), g->handleSize() / 2) + (ratio > 0 ? 2 / ratio : 0);
        const gfx::AffineTransform t = g->boxToView();
        const double w = g->logicalSize.width, h = g->logicalSize.height;
        QPolygonF polygon;
        for (const gfx::Point p : {gfx::Point{-m, -m}, gfx::Point{w + m, -m}, gfx::Point{w + m, h + m}, gfx::Point{-m, h + m}})
            polygon << qpoint(t.apply(p));
        view.setMask(QRegion(polygon.toPolygon()));
    }

    void paint(QPainter& painter)
    {
        const auto& g = controller.geometry();
        const TextLayoutView* layout = controller.layout();
        if (!g || !layout) return;
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = view.palette().color(QPalette::Highlight);

        // Selection: at most 45 % opaque, so the text beneath always shows.
        const QTransform picture = qtransform(controller.pictureToView());
        const TextRange sel = controller.selection();
        if (sel.length > 0) {
            QColor fill = view.palette().color(QPalette::Highlight);
            fill.setAlphaF(std::min(0.45f, fill.alphaF()));
            painter.save();
            painter.setTransform(picture);
            for (const gfx::Rect& r : layout->selectionRects(int(sel.location), int(sel.location + sel.length)))
                painter.fillRect(QRectF(r.minX(), r.minY(), r.width(), r.height()), fill);
            painter.restore();
        }
        // The text an input method composes is underlined.
        if (const auto& marked = controller.markedRange()) {
            painter.save();
            painter.setTransform(picture);
            QPen pen(canvasColors::composedTextUnderline);
            pen.setCosmetic(true);
            pen.setWidthF(1.5);
            painter.setPen(pen);
            for (const gfx::Rect& r : layout->selectionRects(int(marked->location), int(marked->location + marked->length)))
                painter.drawLine(QPointF(r.minX(), r.maxY() - 1), QPointF(r.maxX(), r.maxY() - 1));
            painter.restore();
        }
        // The caret, in the colour of the character before it.
        if (view.hasFocus() && caretOn && sel.length == 0) {
            const auto caret = layout->caret(controller.caretPosition());
            const gfx::AffineTransform t = controller.pictureToView();
            const PaletteColor c = controller.caretColor();
            QPen pen(QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)));
            pen.setWidthF(1.5);
            painter.setPen(pen);
            painter.drawLine(qpoint(t.apply(caret.top)), qpoint(t.apply({caret.top.x, caret.top.y + caret.height})));
        }

        // The frame and the eight handles, in the box's own units.
        const double hs = g->handleSize();
        const double w = g->logicalSize.width, h = g->logicalSize.height;
        painter.setTransform(qtransform(g->boxToView()));
        QPen frame(accent);
        frame.setCosmetic(true);
        frame.setWidthF(1);
        painter.setPen(frame);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(hs / 12, hs / 12, w - hs / 6, h - hs / 6));
        painter.setBrush(canvasColors::lightInk);
        for (int handle = 0; handle < 8; ++handle) {
            const gfx::Point f = textBoxHandlePosition(handle);
            painter.drawRect(QRectF(f.x * w - hs / 2, f.y * h - hs / 2, hs, hs));
        }
        // Text that does not fit the box: a plus on the bottom-right handle.
        if (layout->overflows()) {
            QPen plus(canvasColors::darkInk);
            plus.setWidthF(hs / 6);
            painter.setPen(plus);
            const double arm = 0.42 * hs;
            painter.drawLine(QPointF(w - arm, h), QPointF(w + arm, h));
            painter.drawLine(QPointF(w, h - arm), QPointF(w, h + arm));
        }
    }
};

InlineTextEditor::InlineTextEditor(EditorSession& session, QWidget* canvas, std::function<void()> syncCanvas)
    : QWidget(canvas), impl_(std::make_unique<Impl>(*this, session))
{
    impl_->syncCanvasNow = std::move(syncCanvas);
    setAccessibleName(tr("Canvas text"));
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    if (canvas) setGeometry(canvas->rect());
    hide();
}

InlineTextEditor::~InlineTextEditor() = default;

InlineTextController& InlineTextEditor::controller() const { return impl_->controller; }

void InlineTextEditor::followDraft(const TextDraft& draft)
{
    if (QWidget* canvas = parentWidget(); canvas && geometry() != canvas->rect()) setGeometry(canvas->rect());
    // With a colour picker open, clicks on the box reach the canvas beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, colorState(impl_->session).colorPicker.get() != nullptr);
    impl_->controller.update(draft);
    if (impl_->controller.isShown() && !isVisible()) show();
}

void InlineTextEditor::pressFromCanvas(QPoint point, Qt::KeyboardModifiers modifiers)
{
    impl_->forwarding = true;
    impl_->controller.mouseDown(pointOf(QPointF(point)), 1, modifiers.testFlag(Qt::ShiftModifier));
}

void InlineTextEditor::dragFromCanvas(QPoint point)
{
    if (impl_->forwarding) impl_->controller.mouseDragged(pointOf(QPointF(point)));
}

void InlineTextEditor::releaseFromCanvas()
{
    if (!impl_->forwarding) return;
    impl_->forwarding = false;
    impl_->controller.mouseUp();
    impl_->takeKeyboard();
}

void InlineTextEditor::undo() { impl_->controller.undo(); }

void InlineTextEditor::redo() { impl_->controller.redo(); }

bool InlineTextEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys that edit text are the editor's, not the window's shortcuts'.
        auto* key = static_cast<QKeyEvent*>(event);
        const CanvasKeyEvent command = commandKeyOf(*key);
        const bool editorKey = command.key == CanvasKey::escape || command.key == CanvasKey::returnKey ||
                               command.key == CanvasKey::keypadEnter || editingKey(*key) || !typedText(*key).isEmpty();
        if (editorKey) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::Leave) unsetCursor();
    return QWidget::event(event);
}

void InlineTextEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    impl_->paint(painter);
}

void InlineTextEditor::keyPressEvent(QKeyEvent* event)
{
    InlineTextController& c = impl_->controller;
    if (c.commandKey(commandKeyOf(*event))) return;
    if (const auto key = editingKey(*event)) {
        c.perform(key->first, key->second);
        return;
    }
    if (const QString text = typedText(*event); !text.isEmpty()) {
        c.insertText(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void InlineTextEditor::inputMethodEvent(QInputMethodEvent* event)
{
    int cursor = int(event->preeditString().size());
    for (const QInputMethodEvent::Attribute& a : event->attributes())
        if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
    impl_->controller.inputMethod(event->commitString(), event->preeditString(), event->replacementStart(),
                                  event->replacementLength(), cursor);
    event->accept();
}

QVariant InlineTextEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    InlineTextController& c = impl_->controller;
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle: {
        const TextLayoutView* layout = c.layout();
        if (!layout) return QRect();
        const auto caret = layout->caret(c.caretPosition());
        const gfx::AffineTransform t = c.pictureToView();
        const QPointF top = qpoint(t.apply(caret.top)), bottom = qpoint(t.apply({caret.top.x, caret.top.y + caret.height}));
        return QRectF(top, bottom).normalized().adjusted(-1, 0, 1, 0).toRect();
    }
    case Qt::ImSurroundingText: return c.text();
    case Qt::ImCursorPosition: return c.caretPosition();
    case Qt::ImAnchorPosition: {
        const TextRange sel = c.selection();
        return int(c.caretPosition() == sel.location ? sel.location + sel.length : sel.location);
    }
    case Qt::ImCurrentSelection: {
        const TextRange sel = c.selection();
        return c.text().mid(sel.location, sel.length);
    }
    default: return QWidget::inputMethodQuery(query);
    }
}

void InlineTextEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    impl_->controller.mouseDown(pointOf(event->position()), 1, event->modifiers().testFlag(Qt::ShiftModifier));
}

void InlineTextEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    impl_->controller.mouseDown(pointOf(event->position()), 2, false);
}

void InlineTextEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        impl_->controller.mouseDragged(pointOf(event->position()));
    else
        impl_->controller.updateCursor(pointOf(event->position()));
}

void InlineTextEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    impl_->controller.mouseUp();
}

void InlineTextEditor::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (!impl_->blinkTimer && QApplication::cursorFlashTime() > 0)
        impl_->blinkTimer = startTimer(QApplication::cursorFlashTime() / 2);
    impl_->controller.focusGained();
}

void InlineTextEditor::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (impl_->blinkTimer) killTimer(impl_->blinkTimer);
    impl_->blinkTimer = 0;
    impl_->controller.focusLost();
}

void InlineTextEditor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != impl_->blinkTimer) return QWidget::timerEvent(event);
    impl_->caretOn = !impl_->caretOn;
    QWidget::update();
}

} // namespace lv
