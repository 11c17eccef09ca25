/*
 * Builds the options bar for the text tool and its font picker, with the session holding every
 * text value and the controls reading and writing it through the text functions. A change in the
 * session fires a notice, the watcher calls refresh(), and refresh() puts the current style, or
 * the open draft's, back into the controls. The picker starts empty: a pool thread lists the
 * installed faces and hands them to the main thread, and until then the current name stands as a
 * placeholder. While a draft is open, moving through the open list previews each face, and closing
 * it either keeps the choice or ends the preview. The leading field is handled here rather than by
 * a value row, since it has an Auto state and remembers the text it last showed.
 */
#include "ui/text/TypeToolBar.h"

#include "color/ColorPalette.h"
#include "model/ImageLayer.h"
#include "paint/PaintState.h"
#include "platform/system/MainThread.h"
#include "session/EditorSession.h"
#include "text/FontFaces.h"
#include "text/TextDrafts.h"
#include "text/TextState.h"
#include "text/TextStyleEdits.h"
#include "ui/widgets/ArrowStepping.h"
#include "ui/widgets/CanvasFocus.h"
#include "ui/widgets/ScrollingStrip.h"
#include "ui/widgets/SessionColorSwatch.h"
#include "ui/widgets/Symbols.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QToolButton>

#include <cmath>

namespace lv::ui {

// ---- The font picker ------------------------------------------------------------------------------

void appendFontEntries(QComboBox& box, const std::vector<std::pair<QString, std::optional<QFont>>>& faces)
{
    // With a standard item model the rows go in as one insertion, so the box and its view react
    // once instead of once per face. Other models take the slower path below.
    auto* list = qobject_cast<QStandardItemModel*>(box.model());
    if (!list) {
        for (const auto& [name, font] : faces) {
            // The entry just added is the last one, so count() - 1 is the row that gets the font.
            box.addItem(name);
            if (font) box.setItemData(box.count() - 1, *font, Qt::FontRole);
        }
        return;
    }
    QList<QStandardItem*> entries;
    entries.reserve(static_cast<qsizetype>(faces.size()));
    for (const auto& [name, font] : faces) {
        auto* entry = new QStandardItem(name);
        if (font) entry->setData(*font, Qt::FontRole);
        entries.append(entry);
    }
    // The model takes ownership of the items here.
    list->invisibleRootItem()->appendRows(entries);
}

// The face list is filled later by fill(). The signal handlers work before that too, since they
// use an entry's text as the font name and ignore an index below zero.
TypeFontPicker::TypeFontPicker(EditorSession& session, QWidget* parent) : QComboBox(parent), session_(session)
{
    setObjectName("typeFontPicker");
    setAccessibleName(tr("Font"));
    setToolTip(tr("Font face, including bold and italic variants"));
    setFixedWidth(210);
    setMaxVisibleItems(20);
    setCurrentIndex(-1);
    // Listing the faces asks fontconfig about every font file: never on the main thread. The
    // application's pool waits for the listing before it goes, so no listing outlives the program.
    QThreadPool::globalInstance()->start([alive = std::weak_ptr<bool>(alive_), self = this] {
        // Each face titles its own entry when it draws the letters of its name;
        // symbol and picture faces keep the list's own font.
        std::vector<std::pair<QString, std::optional<QFont>>> faces;
        for (const FontFace& face : installedFontFaces()) {
            std::optional<QFont> font;
            // The face is tested against its own name, because that name is what the entry has to
            // spell. A face that fails gets no font role.
            if (fontFaceDrawsLetters(face.postScriptName, face.postScriptName)) {
                font.emplace(QString::fromStdString(face.family));
                font->setStyleName(QString::fromStdString(face.style));
            }
            faces.emplace_back(QString::fromStdString(face.postScriptName), std::move(font));
        }
        // The flag is checked on the main thread, where the picker is also destroyed, so the
        // picker cannot vanish between the check and fill(). The raw self pointer must not be used
        // before that check.
        postToMainThread([alive, self, faces = std::move(faces)] {
            if (const auto a = alive.lock(); a && *a) self->fill(faces);
        });
    });
    // Moving through the list previews only while a draft was open at the time the list opened;
    // otherwise highlighting changes nothing.
    QObject::connect(this, &QComboBox::highlighted, this, [this](int index) {
        if (!previewing_ || index < 0) return;
        previewTextFont(session_, itemText(index).toStdString());
    });
    // activated comes only from the user, not from setCurrentIndex(), so showing a name never
    // writes it back to the text.
    QObject::connect(this, &QComboBox::activated, this, [this](int index) {
        // Set before the index test so that the queued step in hidePopup() sees that a choice was
        // made and leaves the font alone.
        chosen_ = true;
        if (index < 0) return;
        const std::string name = itemText(index).toStdString();
        if (textState(session_).fontPreviewOriginal) keepTextFontPreview(session_);
        // The draft is read after the preview has been settled, not before, so the selection used
        // is the current one. Without a draft a default range is passed.
        const auto& draft = textState(session_).textDraft.get();
        setTextFontName(session_, name, draft ? draft->selection : TextRange{});
        requestCanvasFocus(session_);
    });
}

// Clears the flag shared with the background listing, so a result that arrives after the picker is
// gone is dropped.
TypeFontPicker::~TypeFontPicker()
{
    *alive_ = false;
}

void TypeFontPicker::fill(const std::vector<std::pair<QString, std::optional<QFont>>>& faces)
{
    // Inserting rows can move the current index, and those signals should not reach listeners as
    // if something had been picked.
    const QSignalBlocker quiet(this);
    appendFontEntries(*this, faces);
    // The name shown that is no installed face (a family, a face missing here) is listed at its sorted place.
    if (!shown_.isEmpty() && findText(shown_, Qt::MatchExactly) < 0) {
        // Walks to the first entry not less than the name, which is the sorted place only if the
        // faces arrive in ascending QString order. With "Abel" and "Cairo" listed, "Basic" stops
        // at index 1.
        int at = 0;
        while (at < count() && itemText(at) < shown_) ++at;
        insertItem(at, shown_);
    }
    filled_ = true;
    // Clearing shown_ first defeats the early return in showFontName(), which would otherwise take
    // the placeholder for the finished state and never select the new entry.
    const QString shown = shown_;
    shown_.clear();
    showFontName(shown);
    Q_EMIT filled();
}

// Selects the entry for a name without announcing a change. An empty name selects nothing.
void TypeFontPicker::showFontName(const QString& name)
{
    // The open list is left alone (its previews change the text's font meanwhile).
    if (previewing_) return;
    // Nothing to do when the name is already current or already standing as placeholder. The text
    // is compared as well because the user or an insertion may have moved the index since.
    if (name == shown_ && (currentIndex() < 0 || currentText() == name)) return;
    shown_ = name;
    const QSignalBlocker quiet(this);
    int index = name.isEmpty() ? -1 : findText(name, Qt::MatchExactly);
    // Once listed, a name that is no installed face joins the end of the list.
    if (index < 0 && filled_ && !name.isEmpty()) {
        // The added entry stays, so the next request for the same name finds it and no duplicate
        // is made.
        addItem(name);
        index = count() - 1;
    }
    setCurrentIndex(index);
    // Until the list is there, a name stands as it is; an empty one is "(Multiple)".
    if (index < 0) setPlaceholderText(name.isEmpty() ? tr("(Multiple)") : name);
}

void TypeFontPicker::showPopup()
{
    // Set before the base call, since opening the list can already highlight an entry. The draft's
    // presence is sampled once here and holds until the list closes.
    previewing_ = textState(session_).textDraft.get().has_value();
    chosen_ = false;
    QComboBox::showPopup();
}

void TypeFontPicker::hidePopup()
{
    QComboBox::hidePopup();
    // Also makes a repeated hidePopup() harmless: the first call clears previewing_, so the
    // closing step is queued once per opening. Without a draft closed() is not emitted.
    if (!previewing_) return;
    previewing_ = false;
    // A choice is announced after the pop-up has closed: only without one does the preview revert.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!chosen_ && textState(session_).fontPreviewOriginal) endTextFontPreview(session_);
            Q_EMIT closed();
        },
        Qt::QueuedConnection);
}

// ---- Leading ------------------------------------------------------------------------------------

QString leadingFieldText(double leading)
{
    // Zero, negative and NaN all fail this test and give an empty field, which lets the "Auto"
    // placeholder show. Other values are rounded for display only: 14.4 reads "14".
    if (!(leading > 0)) return {};
    return QString::number(std::llround(leading));
}

// Reads with the C locale, so the decimal sign is a point whatever the system language. "14.5"
// gives 14.5, while empty text, letters, "inf" and "nan" give 0, which means Auto. A negative
// number passes through unchanged.
double typedLeading(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0;
}

// ---- The bar ------------------------------------------------------------------------------------

namespace {

QString alignmentName(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::left: return TypeToolBar::tr("Align left");
    case TextAlignment::center: return TypeToolBar::tr("Align center");
    case TextAlignment::right: return TypeToolBar::tr("Align right");
    }
    return {};
}

Symbol alignmentSymbol(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::left: return Symbol::textAlignLeft;
    case TextAlignment::center: return Symbol::textAlignCenter;
    case TextAlignment::right: return Symbol::textAlignRight;
    }
    return Symbol::textAlignLeft;
}

// This order is the order of the buttons on the bar, and refresh() relies on align_[i] belonging
// to alignments[i].
constexpr std::array<TextAlignment, 3> alignments = {TextAlignment::left, TextAlignment::center,
                                                     TextAlignment::right};

} // namespace

TypeToolBar::TypeToolBar(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), watcher_(this, [this] { refresh(); })
{
    setFont(optionsBarFont());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);
    auto* title = new QLabel(tr("Type"), this);
    title->setFont(optionsBarTitleFont());
    row->addWidget(title);

    // The controls scroll sideways in a narrow window; the edit buttons stay in view.
    strip_ = new ScrollingStrip(this);
    strip_->setObjectName("typeControlsStrip");
    auto* controls = new QHBoxLayout(strip_->row());
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    font_ = new TypeFontPicker(session_, this);
    QObject::connect(font_, &TypeFontPicker::filled, this, [this] { refresh(); });
    QObject::connect(font_, &TypeFontPicker::closed, this, [this] { refresh(); });
    controls->addWidget(font_);

    // The returned reader looks up the style each time it is called, so it follows a change of
    // layer or draft. It captures the bar, which is why the rows must not outlive it.
    const auto styleRead = [this](TextStyleField field) {
        return [this, field] { return textStyleValue(currentTextStyle(session_), field); };
    };
    // Size and tracking show what was typed (12.5 stays 12.5, up to three
    // decimals); their scrubs move in whole steps.
    size_ = new ValueRow(ValueRowSpec{.title = tr("Size"), .low = 1, .high = 2000, .decimals = 3, .step = 1,
                                      .sensitivity = 1, .scrubStep = 1, .slider = false, .unit = tr("px"),
                                      .keepsTypedPrecision = true, .trimsZeros = true},
                         this);
    size_->field()->setFixedWidth(52);
    size_->field()->setPlaceholderText(tr("Size"));
    // Reading and writing both go to the session, so a typed size and a scrubbed one take the same
    // path.
    size_->bind({styleRead(TextStyleField::fontSize),
                 [this](double v) { setTextStyleValue(session_, TextStyleField::fontSize, v); }});
    controls->addWidget(size_);

    color_ = new SessionColorSwatch(session_,
                                    {[this] { return textDraftColor(session_); },
                                     [this] { openTextColorPicker(session_); }},
                                    this);
    color_->setObjectName("textColorSwatch");
    color_->setAccessibleName(tr("Text color"));
    color_->setToolTip(tr("Text color"));
    controls->addWidget(color_);

    auto* alignGroup = new QHBoxLayout;
    alignGroup->setSpacing(2);
    for (size_t i = 0; i < alignments.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setFixedSize(30, 26);
        button->setIcon(symbolIcon(alignmentSymbol(alignments[i]), colors::text));
        button->setAccessibleName(alignmentName(alignments[i]));
        button->setToolTip(alignmentName(alignments[i]));
        QObject::connect(button, &QToolButton::clicked, this, [this, alignment = alignments[i]] {
            setTextAlignment(session_, alignment);
            // A click toggles the checkable button by itself, even the one already chosen.
            // Refreshing at once restores exactly the button that matches the stored alignment.
            refresh();
        });
        align_[i] = button;
        alignGroup->addWidget(button);
    }
    controls->addLayout(alignGroup);

    tracking_ = new ValueRow(ValueRowSpec{.title = tr("Tracking"), .low = -100, .high = 1000, .decimals = 3,
                                          .step = 1, .sensitivity = 1, .scrubStep = 1, .slider = false,
                                          .keepsTypedPrecision = true, .trimsZeros = true},
                             this);
    tracking_->field()->setFixedWidth(45);
    tracking_->field()->setPlaceholderText(tr("Tracking"));
    tracking_->bind({styleRead(TextStyleField::tracking),
                     [this](double v) { setTextStyleValue(session_, TextStyleField::tracking, v); }});
    controls->addWidget(tracking_);

    auto* leadingGroup = new QHBoxLayout;
    leadingGroup->setSpacing(8);
    leadingLabel_ = new QLabel(tr("Leading"), this);
    new NumericScrub(leadingLabel_, {1, 0, 5000, 1},
                     {[this] {
                          // Auto is stored as a leading that is not above zero, so a scrub starts
                          // from the line height in effect: at font size 20 it begins at 24 rather
                          // than at 0.
                          const LayerTextStyle style = currentTextStyle(session_);
                          return style.leading > 0 ? style.leading : 1.2 * style.fontSize;
                      },
                      [this](double v) { scrubTextLeading(session_, v); }});
    leadingGroup->addWidget(leadingLabel_);
    leading_ = new QLineEdit(this);
    leading_->setObjectName("leadingField");
    leading_->setFixedWidth(52);
    leading_->setAlignment(Qt::AlignRight);
    leading_->setPlaceholderText(tr("Auto"));
    leading_->setAccessibleName(tr("Leading"));
    leading_->setToolTip(tr("Line height, baseline to baseline. Empty or 0 is Auto: 120% of the font size."));
    QObject::connect(leading_, &QLineEdit::editingFinished, this, [this] { commitLeading(); });
    applyArrowStepping(
        leading_, 1,
        [this] {
            // Stepping from Auto starts at the same 120% as the scrub.
            const LayerTextStyle style = currentTextStyle(session_);
            return style.leading > 0 ? style.leading : 1.2 * style.fontSize;
        },
        [this](double v) {
            // The field usually has focus while stepping, and refresh() skips a focused field, so
            // the new text is set here. Updating leadingShown_ with it keeps commitLeading() from
            // storing the rounded number again.
            scrubTextLeading(session_, v);
            leadingShown_ = leadingFieldText(currentTextStyle(session_).leading);
            leading_->setText(leadingShown_);
        });
    // eventFilter() handles the keys of these three fields; a new field on the bar needs
    // installing here, testing there and removing in the destructor.
    leading_->installEventFilter(this);
    size_->field()->installEventFilter(this);
    tracking_->field()->installEventFilter(this);
    leadingGroup->addWidget(leading_);
    controls->addLayout(leadingGroup);
    row->addWidget(strip_);

    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setAccessibleName(tr("Cancel"));
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { cancelTextDraft(session_); });
    done_ = new QPushButton(tr("Done"), this);
    done_->setAccessibleName(tr("Done"));
    QObject::connect(done_, &QPushButton::clicked, this, [this] {
        // A copy, so the draft handed over stays intact even if committing changes or clears the
        // one in the text state.
        const auto draft = textState(session_).textDraft.get();
        if (draft) commitTextDraft(session_, *draft);
    });
    edit_ = new QPushButton(tr("Edit Text"), this);
    edit_->setAccessibleName(tr("Edit Text"));
    QObject::connect(edit_, &QPushButton::clicked, this, [this] { editActiveTextLayer(session_); });
    row->addWidget(cancel_);
    row->addWidget(done_);
    row->addWidget(edit_);
    row->addStretch(1);

    // Watching starts once all controls exist, because refresh() uses them without null checks.
    // Anything new that refresh() shows needs its notice in this list, or it goes stale until
    // another one fires.
    TextState& text = textState(session_);
    for (Signal* notice : {&text.textDraft.changed(), &text.textDefaults.changed(),
                           &session_.project.document.changed(), &session_.target.activeLayerID.changed(),
                           &session_.busy.showsBusy.changed(), &paintState(session_).brushSettings.changed()})
        watcher_.watch(*notice);
    refresh();
}

TypeToolBar::~TypeToolBar()
{
    // Fields can still emit editingFinished while they lose focus during destruction. Cutting the
    // children's connections to the bar first keeps that from calling commitLeading() on a
    // half-destroyed object.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
    // Has to come before the rows are deleted: it asks them for their fields, and eventFilter()
    // does the same for every event it is given.
    for (QLineEdit* field : {leading_, size_->field(), tracking_->field()}) field->removeEventFilter(this);
    // The rows write through this bar: they go while it is still whole (a focused field commits as it goes).
    delete size_;
    delete tracking_;
}

bool TypeToolBar::eventFilter(QObject* watched, QEvent* event)
{
    // Return and Escape in a field hand the keyboard back to the canvas; the field commits as it loses it.
    if ((watched == leading_ || watched == size_->field() || watched == tracking_->field()) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            requestCanvasFocus(session_);
            // Escape is swallowed, while Return goes on to the field, which then finishes its edit
            // in the usual way.
            return key == Qt::Key_Escape;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TypeToolBar::commitLeading()
{
    // Stores only text that differs from what was last shown. With 14.4 stored the field reads
    // "14", and leaving it untouched must not turn the value into 14. Return followed by the loss
    // of focus can also call this twice, and the second call finds nothing new.
    if (leading_->text() != leadingShown_) setTextLeading(session_, typedLeading(leading_->text()));
    // Reads the value back, so the field shows what was actually stored, or "Auto" when the entry
    // was empty or unreadable.
    leadingShown_ = leadingFieldText(currentTextStyle(session_).leading);
    leading_->setText(leadingShown_);
}

// Copies the session's state into the controls and writes nothing back, so it may run on any
// notice, however often.
void TypeToolBar::refresh()
{
    setEnabled(session_.document().has_value() && !session_.busy.showsBusy.get());
    const LayerTextStyle style = currentTextStyle(session_);
    const auto& draft = textState(session_).textDraft.get();
    // With a draft the name is that of its selection, otherwise that of the current style. An
    // empty name appears as "(Multiple)".
    font_->showFontName(QString::fromStdString(draft ? shownFontName(draft->style, draft->selection)
                                                     : style.fontName));
    size_->refresh();
    tracking_->refresh();
    color_->update();
    for (size_t i = 0; i < alignments.size(); ++i) {
        // setChecked() does not emit clicked, so this does not set the alignment again.
        align_[i]->setChecked(style.alignment == alignments[i]);
        align_[i]->setAccessibleDescription(style.alignment == alignments[i] ? tr("selected") : QString());
    }
    // A focused field keeps what is being typed. leadingShown_ is held back with it, so the
    // comparison in commitLeading() still refers to the text the user started from.
    if (!leading_->hasFocus()) {
        leadingShown_ = leadingFieldText(style.leading);
        leading_->setText(leadingShown_);
    }
    // Cancel and Done take the place of Edit Text while a draft is open.
    cancel_->setVisible(draft.has_value());
    done_->setVisible(draft.has_value());
    edit_->setVisible(!draft.has_value());
    const ImageLayer* layer = session_.activeLayer();
    // There may be no active layer, so the pointer is tested before the layer is examined.
    edit_->setEnabled(layer && isEditableTextLayer(*layer));
}

} // namespace lv::ui
