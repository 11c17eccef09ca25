#include "canvas/InlineTextController.h"

#include "color/ColorState.h"
#include "session/EditorSession.h"
#include "text/TextDraftPlacement.h"
#include "text/TextDrafts.h"
#include "text/TextInput.h"
#include "text/TextRendering.h"
#include "text/TextState.h"
#include "text/TextStyleEdits.h"
#include "viewport/ViewportState.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

CursorKind resizeCursor(int direction)
{
    switch (direction) {
    case 0: return CursorKind::resizeDiagonalFalling;
    case 1: return CursorKind::resizeUpDown;
    case 2: return CursorKind::resizeDiagonalRising;
    default: return CursorKind::resizeLeftRight;
    }
}

bool isColorPickerOpen(const EditorSession& session) { return colorState(session).colorPicker.get() != nullptr; }

} // namespace

InlineTextController::InlineTextController(EditorSession& session, InlineTextHost& host) : session_(session), host_(host)
{
    remapKeyEvent = [](const CanvasKeyEvent& e) -> std::optional<CanvasKeyEvent> { return e; };
}

const TextDraft* InlineTextController::sessionDraft() const
{
    const auto& draft = textState(session_).textDraft.get();
    return draft ? &*draft : nullptr;
}

bool InlineTextController::isOurDraft() const
{
    const TextDraft* draft = sessionDraft();
    return draft && draftID_ && draft->id == *draftID_;
}

TextRange InlineTextController::selection() const
{
    return {std::min(anchor_, cursor_), std::abs(cursor_ - anchor_)};
}

// ---- Following the draft ----

void InlineTextController::update(const TextDraft& draft)
{
    const auto& document = session_.document();
    if (!document) return;
    const bool sameDraft = draftID_ && *draftID_ == draft.id;
    draftID_ = draft.id;

    const gfx::Size logical = draftLogicalSize(session_, draft.style);
    const LayerTransform shown = shownTextTransform(session_, draft);
    const TextBoxGeometry g = textBoxGeometry(viewportState(session_).viewport.get(),
                                              {double(document->width), double(document->height)}, shown, logical);
    if (!sameDraft || !geometry_ || !(*geometry_ == g)) {
        geometry_ = g;
        host_.geometryChanged();
    }
    if (!shownStyle_ || !sameDraft || !(*shownStyle_ == draft.style)) syncFromDraft(draft, sameDraft);
    shown_ = true;
    if (!sameDraft) {
        undo_.clear();
        redo_.clear();
        composition_.reset();
        const Uuid id = draft.id;
        host_.later([this, id] { focusTextView(id); });
    }
}

void InlineTextController::syncFromDraft(const TextDraft& draft, bool sameDraft)
{
    const QString content = QString::fromStdString(draft.style.content);
    const TextRange own = selection();
    const TextRange target = !sameDraft ? draft.selection
                             : holdsSelection_ && draft.selection.length > 0 ? draft.selection
                                                                             : own;
    if (text_ != content) {
        text_ = content;
        marked_.reset();
    }
    if (!marked_) {
        const TextRange t = clampedTextRange(target, text_.size());
        anchor_ = int(t.location);
        cursor_ = int(t.location + t.length);
    }
    shownStyle_ = draft.style;
    layout_.reset();
    host_.redraw();
    host_.caretMoved();
}

void InlineTextController::focusTextView(const Uuid& draftID)
{
    const TextDraft* draft = sessionDraft();
    if (!draft || draft->id != draftID) return;
    if (!host_.anotherTextFieldHasKeyboard()) host_.takeKeyboard();
    // Editing a layer starts with the caret after its text.
    if (draft->layerID && selection() == TextRange{0, 0}) setSelection(int(text_.size()), int(text_.size()));
}

const TextLayoutView* InlineTextController::layout()
{
    if (!shownStyle_) return nullptr;
    if (!layout_) layout_.emplace(*shownStyle_);
    return &*layout_;
}

// ---- Edits ----

bool InlineTextController::replace(TextRange range, const QString& replacement, TextRange selectionAfter, bool typing,
                                   bool record)
{
    const TextDraft* draft = sessionDraft();
    if (!draft || !isOurDraft()) return false;
    const TextRange r = clampedTextRange(range, text_.size());
    auto changed = draftAfterReplacement(*draft, r, replacement, selectionAfter);
    if (!changed) return false; // over the length limit: refused as a whole
    if (record) {
        UndoStep step{r.location, text_.mid(r.location, r.length), replacement, selection(), changed->selection, typing};
        const bool merges = typing && !undo_.empty() && undo_.back().typing && step.removed.isEmpty() &&
                            undo_.back().location + undo_.back().inserted.size() == step.location;
        if (merges) {
            undo_.back().inserted += replacement;
            undo_.back().selectionAfter = step.selectionAfter;
        } else {
            undo_.push_back(std::move(step));
        }
        redo_.clear();
    }
    text_ = QString::fromStdString(changed->style.content);
    anchor_ = int(changed->selection.location);
    cursor_ = int(changed->selection.location + changed->selection.length);
    goalX_ = -1;
    // The editor shows this style already: the draft coming back is no change.
    shownStyle_ = changed->style;
    layout_.reset();
    textState(session_).textDraft.set(std::move(*changed));
    host_.redraw();
    host_.caretMoved();
    return true;
}

void InlineTextController::setSelection(int anchor, int cursor)
{
    const int n = int(text_.size());
    anchor_ = std::clamp(anchor, 0, n);
    cursor_ = std::clamp(cursor, 0, n);
    storeSelection();
    host_.redraw();
    host_.caretMoved();
}

void InlineTextController::storeSelection()
{
    if (!isOurDraft()) return;
    const TextRange sel = selection();
    const TextDraft& draft = *sessionDraft();
    // An empty selection does not overwrite one that is held for other controls.
    if (sel.length == 0 && holdsSelection_ && draft.selection.length > 0) return;
    holdsSelection_ = false;
    if (draft.selection == sel) return;
    TextDraft changed = draft;
    changed.selection = sel;
    textState(session_).textDraft.set(std::move(changed));
}

bool InlineTextController::commandKey(const CanvasKeyEvent& event)
{
    const auto remapped = remapKeyEvent(event);
    if (!remapped) return true;
    const CanvasKeyEvent& e = *remapped;
    const CanvasModifiers& m = e.modifiers;
    if (e.key == CanvasKey::escape) {
        cancelTextDraft(session_);
        return true;
    }
    const bool arrow = e.key == CanvasKey::left || e.key == CanvasKey::right || e.key == CanvasKey::up ||
                       e.key == CanvasKey::down;
    if (m.option && arrow) {
        const double step = m.shift ? 10 : 1;
        switch (e.key) {
        case CanvasKey::left: decreaseTextTracking(session_, step); break;
        case CanvasKey::right: increaseTextTracking(session_, step); break;
        case CanvasKey::up: tightenTextLeading(session_, step); break;
        default: loosenTextLeading(session_, step); break;
        }
        return true;
    }
    if ((e.key == CanvasKey::returnKey || e.key == CanvasKey::keypadEnter) && m.command) {
        commitOpenTextDraft(session_);
        return true;
    }
    return false;
}

std::pair<int, int> InlineTextController::deletionRange(TextEditKey key)
{
    const TextRange sel = selection();
    if (sel.length > 0) return {int(sel.location), int(sel.location + sel.length)};
    const TextLayoutView* l = layout();
    const int at = cursor_;
    switch (key) {
    case TextEditKey::deleteBackward:
        // One character back; a cluster of combining marks goes one mark at a time.
        return {std::max(0, at - (at >= 2 && text_.at(at - 1).isLowSurrogate() && text_.at(at - 2).isHighSurrogate() ? 2 : 1)), at};
    case TextEditKey::deleteForward: return {at, l ? std::max(at, l->nextPosition(at, false)) : at + 1};
    case TextEditKey::deleteWordBackward: return {l ? std::min(at, l->previousPosition(at, true)) : at, at};
    case TextEditKey::deleteWordForward: return {at, l ? std::max(at, l->nextPosition(at, true)) : at};
    default: return {at, at};
    }
}

void InlineTextController::perform(TextEditKey key, bool extend)
{
    holdsSelection_ = false;
    const TextLayoutView* l = layout();
    const int n = int(text_.size());
    const TextRange sel = selection();
    auto moveTo = [&](int position, bool keepGoal = false) {
        const double goal = goalX_;
        setSelection(extend ? anchor_ : position, position);
        if (keepGoal) goalX_ = goal;
    };
    switch (key) {
    case TextEditKey::left:
        if (!extend && sel.length > 0) return moveTo(int(sel.location));
        return moveTo(l ? l->previousPosition(cursor_, false) : std::max(0, cursor_ - 1));
    case TextEditKey::right:
        if (!extend && sel.length > 0) return moveTo(int(sel.location + sel.length));
        return moveTo(l ? l->nextPosition(cursor_, false) : std::min(n, cursor_ + 1));
    case TextEditKey::wordLeft: return moveTo(l ? l->previousPosition(cursor_, true) : 0);
    case TextEditKey::wordRight: return moveTo(l ? l->nextPosition(cursor_, true) : n);
    case TextEditKey::up:
    case TextEditKey::down: {
        if (!l) return;
        const int direction = key == TextEditKey::up ? -1 : 1;
        if (goalX_ < 0) goalX_ = l->caret(cursor_).top.x;
        const auto target = l->positionOnAdjacentLine(cursor_, goalX_, direction);
        return moveTo(target.value_or(direction < 0 ? 0 : n), true);
    }
    case TextEditKey::lineStart: return moveTo(l ? l->lineStart(cursor_) : 0);
    case TextEditKey::lineEnd: return moveTo(l ? l->lineEnd(cursor_) : n);
    case TextEditKey::textStart: return moveTo(0);
    case TextEditKey::textEnd: return moveTo(n);
    case TextEditKey::selectAll: return setSelection(0, n);
    case TextEditKey::deleteBackward:
    case TextEditKey::deleteForward:
    case TextEditKey::deleteWordBackward:
    case TextEditKey::deleteWordForward: {
        const auto [from, to] = deletionRange(key);
        if (from == to) return;
        replace({from, to - from}, {}, {from, 0}, false);
        return;
    }
    case TextEditKey::undo: return undo();
    case TextEditKey::redo: return redo();
    case TextEditKey::copy:
    case TextEditKey::cut:
        if (sel.length == 0) return;
        host_.setClipboardText(text_.mid(sel.location, sel.length));
        if (key == TextEditKey::cut) replace(sel, {}, {sel.location, 0}, false);
        return;
    case TextEditKey::paste: {
        const QString pasted = host_.clipboardText();
        if (pasted.isEmpty()) return;
        replace(sel, pasted, {sel.location + pasted.size(), 0}, false);
        return;
    }
    case TextEditKey::newLine: return insertText(QStringLiteral("\n"));
    case TextEditKey::tab: return insertText(QStringLiteral("\t"));
    }
}

void InlineTextController::insertText(const QString& text)
{
    holdsSelection_ = false;
    if (text.isEmpty()) return;
    const TextRange sel = marked_ ? *marked_ : selection();
    marked_.reset();
    replace(sel, text, {sel.location + text.size(), 0}, true);
}

void InlineTextController::inputMethod(const QString& commit, const QString& preedit, int replacementStart,
                                       int replacementLength, int preeditCursor)
{
    holdsSelection_ = false;
    TextRange range = marked_ ? *marked_ : selection();
    if (replacementStart != 0 || replacementLength != 0) {
        const int64_t from = std::clamp<int64_t>(range.location + replacementStart, 0, text_.size());
        const int64_t to = std::clamp<int64_t>(std::max<int64_t>(range.location + range.length,
                                                                 range.location + replacementStart + replacementLength),
                                               from, text_.size());
        range = {from, to - from};
    }
    if (!composition_ && !preedit.isEmpty())
        composition_ = Composition{range.location, text_.mid(range.location, range.length), selection()};
    const QString replacement = commit + preedit;
    if (replacement.isEmpty() && range.length == 0 && !marked_) return;
    const int64_t caret = preedit.isEmpty() ? range.location + commit.size()
                                            : range.location + commit.size() + std::clamp<int64_t>(preeditCursor, 0, preedit.size());
    if (!replace(range, replacement, {caret, 0}, false, !composition_)) return;
    marked_ = preedit.isEmpty() ? std::nullopt : std::optional(TextRange{range.location + commit.size(), preedit.size()});
    if (composition_ && preedit.isEmpty()) {
        // The composition ends: one undo step from before it to what it committed.
        UndoStep step{composition_->location, composition_->removed, commit, composition_->selectionBefore, selection(),
                      false};
        composition_.reset();
        if (!step.removed.isEmpty() || !step.inserted.isEmpty()) {
            undo_.push_back(std::move(step));
            redo_.clear();
        }
    }
    host_.redraw();
}

void InlineTextController::applyStep(const UndoStep& step, bool forward)
{
    const QString& from = forward ? step.removed : step.inserted;
    const QString& to = forward ? step.inserted : step.removed;
    replace({step.location, from.size()}, to, forward ? step.selectionAfter : step.selectionBefore, false, false);
}

void InlineTextController::undo()
{
    if (undo_.empty() || marked_) return;
    UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    applyStep(step, false);
    redo_.push_back(std::move(step));
}

void InlineTextController::redo()
{
    if (redo_.empty() || marked_) return;
    UndoStep step = std::move(redo_.back());
    redo_.pop_back();
    applyStep(step, true);
    undo_.push_back(std::move(step));
}

// ---- Keyboard focus ----

void InlineTextController::focusGained() { host_.redraw(); }

void InlineTextController::focusLost()
{
    const TextRange sel = selection();
    if (sel.length > 0) {
        holdsSelection_ = true;
        if (isOurDraft() && sessionDraft()->selection != sel) {
            TextDraft changed = *sessionDraft();
            changed.selection = sel;
            textState(session_).textDraft.set(std::move(changed));
        }
    }
    host_.redraw();
}

// ---- Pointer ----

std::optional<gfx::Point> InlineTextController::boxPoint(gfx::Point view) const
{
    if (!geometry_) return std::nullopt;
    const auto inverse = geometry_->boxToView().inverted();
    if (!inverse) return std::nullopt;
    return inverse->apply(view);
}

gfx::AffineTransform InlineTextController::pictureToView() const
{
    if (!geometry_) return {};
    return gfx::AffineTransform::translation(-textPadding, -textPadding).concatenating(geometry_->textToView());
}

std::optional<gfx::Point> InlineTextController::picturePoint(gfx::Point view) const
{
    const auto inverse = pictureToView().inverted();
    if (!inverse) return std::nullopt;
    return inverse->apply(view);
}

int InlineTextController::positionAt(gfx::Point view)
{
    const TextLayoutView* l = layout();
    const auto p = picturePoint(view);
    return l && p ? l->positionAt(*p) : 0;
}

bool InlineTextController::hits(gfx::Point view) const
{
    const auto p = boxPoint(view);
    if (!p || !geometry_) return false;
    const double r = geometry_->handleReach();
    return p->x >= -r && p->y >= -r && p->x <= geometry_->logicalSize.width + r &&
           p->y <= geometry_->logicalSize.height + r;
}

void InlineTextController::mouseDown(gfx::Point view, int clicks, bool extend)
{
    const TextDraft* draft = sessionDraft();
    const auto p = boxPoint(view);
    if (!draft || !p || !geometry_ || !session_.document() || isColorPickerOpen(session_)) return;
    if (const auto handle = textBoxHandleAt(*geometry_, *p)) {
        const CanvasDocument& doc = *session_.document();
        const gfx::Point start = viewportState(session_).viewport.get().documentPoint(view, double(doc.width),
                                                                                      double(doc.height));
        resize_ = beginTextBoxResize(*draft, *handle, geometry_->transform, geometry_->logicalSize, start);
        // A press on a handle makes point text box text of its size at once.
        if (!(resize_->draft == *draft)) textState(session_).textDraft.set(resize_->draft);
        return;
    }
    const gfx::Size s = geometry_->logicalSize;
    const bool inText = p->x >= textPadding && p->y >= textPadding && p->x <= s.width - textPadding &&
                        p->y <= s.height - textPadding;
    if (!inText) return;
    holdsSelection_ = false;
    const int position = positionAt(view);
    selecting_ = true;
    selectingWord_ = {-1, -1};
    if (clicks >= 3) {
        setSelection(0, int(text_.size()));
    } else if (clicks == 2 && layout()) {
        const auto [from, to] = layout()->wordAt(position);
        selectingWord_ = {from, to};
        setSelection(from, to);
    } else {
        setSelection(extend ? anchor_ : position, position);
    }
    goalX_ = -1;
}

void InlineTextController::mouseDragged(gfx::Point view)
{
    if (resize_) {
        if (!session_.document()) return;
        const CanvasDocument& doc = *session_.document();
        const gfx::Point p = viewportState(session_).viewport.get().documentPoint(view, double(doc.width),
                                                                                  double(doc.height));
        if (const auto changed = resizedTextDraft(*resize_, p)) {
            textState(session_).textDraft.set(*changed);
            host_.syncCanvas();
        }
        return;
    }
    if (!selecting_) return;
    const int position = positionAt(view);
    if (selectingWord_.first >= 0)
        setSelection(position < selectingWord_.first ? selectingWord_.second : selectingWord_.first, position);
    else
        setSelection(anchor_, position);
}

void InlineTextController::mouseUp()
{
    const bool resizing = resize_.has_value();
    resize_.reset();
    selecting_ = false;
    if (resizing) host_.takeKeyboard();
}

CursorKind InlineTextController::cursorAt(gfx::Point view) const
{
    const auto p = boxPoint(view);
    if (!p || !geometry_ || !hits(view)) return CursorKind::arrow;
    if (const auto handle = textBoxHandleAt(*geometry_, *p))
        return resizeCursor(textBoxResizeDirection(*handle, geometry_->transform.rotation));
    return CursorKind::iBeam;
}

void InlineTextController::updateCursor(gfx::Point view)
{
    if (resize_ || isColorPickerOpen(session_)) return;
    host_.setCursor(cursorAt(view));
}

PaletteColor InlineTextController::caretColor() const
{
    if (!shownStyle_) return {};
    const LayerTextStyle& s = *shownStyle_;
    const int64_t c = std::max(cursor_ - 1, 0);
    if (s.colorRuns)
        for (const LayerTextColorRun& run : *s.colorRuns)
            if (run.location <= c && c < run.location + run.length) return {run.red, run.green, run.blue};
    return {s.red, s.green, s.blue};
}

} // namespace lv
