/*
 * Lets the user enter an Expand, Contract or Feather amount, or tune a color range, before the
 * edit is applied. The amount sheet holds its number in amount_, from which the hint and the OK
 * button are derived, and hands it to the session on OK. The color range sheet works the other way
 * round: its controls change the open edit in the session at once, and refresh() sets the sheet
 * from that edit again. Both destructors call cancelIfOpen(), and both cancelled() handlers first
 * test that the edit is still open.
 */
#include "ui/selection/SelectionSheets.h"

#include "selection/ColorRange.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionState.h"
#include "session/EditorSession.h"
#include "ui/widgets/SheetParts.h"
#include "ui/widgets/Symbols.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace lv::ui {

int64_t selectionAmountLimit(SelectionAmountOperation operation)
{
    return operation == SelectionAmountOperation::feather ? 250 : 500;
}

// Reads the digits by hand after an optional sign and checks the range last. "+12" gives 12 and
// "007" gives 7, while "-5" parses as -5 and then fails the lower bound, as does "0".
std::optional<int64_t> parseSelectionAmount(const QString& text, int64_t limit)
{
    const QString t = text.trimmed();
    int i = 0;
    if (!t.isEmpty() && (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-'))) i = 1;
    // Empty text and a lone sign end here, so t[0] exists when the sign is looked at again below.
    if (i >= t.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        // Only the ASCII digits pass; digits of other scripts are refused, because the value is
        // worked out from the distance to '0'.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        // Keeps the next step from overflowing: a value that passes is at most (max - 9) / 10, so
        // ten times it plus a 9 still fits.
        if (value > (std::numeric_limits<int64_t>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (t[0] == QLatin1Char('-')) value = -value;
    if (value < 1 || value > limit) return std::nullopt;
    return value;
}

QString selectionAmountTitle(SelectionAmountOperation operation)
{
    switch (operation) {
    case SelectionAmountOperation::expand: return QObject::tr("Expand Selection");
    case SelectionAmountOperation::contract: return QObject::tr("Contract Selection");
    case SelectionAmountOperation::feather: return QObject::tr("Feather Selection");
    }
    return {};
}

namespace {

int64_t rememberedAmount(const EditorSession& session, SelectionAmountOperation operation)
{
    const SelectionState& state = selectionState(session);
    switch (operation) {
    case SelectionAmountOperation::expand: return state.selectionExpandAmount.get();
    case SelectionAmountOperation::contract: return state.selectionContractAmount.get();
    case SelectionAmountOperation::feather: return state.selectionFeatherAmount.get();
    }
    // Reached only for a value outside the three operations; 1 is the lowest amount the sheet
    // accepts.
    return 1;
}

QLabel* calloutLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    // The text is set at nine tenths of the normal size, so a 10 point font becomes 9 points.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}

} // namespace

// ---- The amount ----

SelectionAmountSheet::SelectionAmountSheet(std::shared_ptr<EditorSession> session, SelectionAmountOperation operation,
                                           QWidget* parent)
    : Sheet(std::move(session), tr("OK"), parent), operation_(operation), limit_(selectionAmountLimit(operation))
{
    setObjectName("selectionAmountSheet");
    setWindowTitle(selectionAmountTitle(operation));
    setAccessibleName(selectionAmountTitle(operation));
    // The constructor's parameter hides the base's session() and has been moved from, so the
    // session is reached through this->.
    amount_ = rememberedAmount(this->session(), operation);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // The typed bounds are far wider than 1 to the limit, so an entry such as 900 is left to
    // parseSelectionAmount(), which gives none for it, and the hint appears.
    row_ = new ValueRow({.title = tr("Amount"),
                         .low = 1,
                         .high = double(limit_),
                         .step = 1,
                         .unit = tr("px"),
                         .live = true,
                         .typedLow = -1e15,
                         .typedHigh = 1e15},
                        this);
    row_->field()->setObjectName("selectionAmount");
    row_->field()->setPlaceholderText(tr("Amount"));
    // While there is no amount the row reads 1, its lowest value.
    row_->bind({[this] { return double(amount_.value_or(1)); },
                [this](double v) {
                    // A typed number stands as typed ("1.5" is no amount, though the
                    // row hands on its rounding); the scrub, the slider and the
                    // arrows land on whole amounts in range.
                    const QString text = row_->field()->text();
                    // The field's text tells typing from the other inputs. With "1.5" typed the
                    // row hands on 2, the text also rounds to 2, and the parser then refuses it.
                    // With "12" in the field and the slider moved to 30 the two differ, so 30 is
                    // clamped and taken. The 1e15 test keeps llround() within what its result can
                    // hold.
                    if (const auto typed = parseTypedNumber(text);
                        typed && std::abs(*typed) < 1e15 && std::llround(*typed) == std::llround(v))
                        amount_ = parseSelectionAmount(text, limit_);
                    else
                        amount_ = std::clamp<int64_t>(std::llround(v), 1, limit_);
                    textChanged();
                }});
    column->addWidget(row_);
    // The typed text decides, not the row's number: "1.5" and "12px" are no amount.
    connect(row_->field(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes from the user's editing and not from setText(), so a field rewritten by
        // code does not pass through here.
        amount_ = parseSelectionAmount(text, limit_);
        textChanged();
    });

    hint_ = calloutLabel(tr("Enter a whole number from 1 to %1 px.").arg(limit_), this);
    hint_->setObjectName("selectionAmountHint");
    QPalette palette = hint_->palette();
    palette.setColor(QPalette::WindowText, colors::secondaryText);
    hint_->setPalette(palette);
    column->addWidget(hint_);
    column->addWidget(sheetDivider(this));
    column->addWidget(buttonBox());
    setFixedWidth(380);
    // Comes last because it uses hint_ and the confirm button, and sets both for the remembered
    // amount.
    textChanged();
}

// The cancel is made here and not left to ~Sheet(), where a virtual call would no longer reach
// this class's cancelled().
SelectionAmountSheet::~SelectionAmountSheet() { cancelIfOpen(); }

std::optional<int64_t> SelectionAmountSheet::amount() const { return amount_; }

// Must follow each change of amount_, since the hint and the confirm button are brought up to date
// only here.
void SelectionAmountSheet::textChanged()
{
    // The hint keeps its place while hidden, so the dialog does not jump.
    QPalette palette = hint_->palette();
    QColor color = colors::secondaryText;
    // With an amount the hint is fully transparent but still laid out; without one it is opaque.
    color.setAlpha(amount_ ? 0 : 255);
    palette.setColor(QPalette::WindowText, color);
    hint_->setPalette(palette);
    refreshConfirmButton();
}

bool SelectionAmountSheet::canConfirm() const { return amount_.has_value(); }

void SelectionAmountSheet::confirmed()
{
    // The test guards the dereference: an empty amount_ has no value to apply.
    if (amount_) applySelectionAmount(session(), *amount_);
}

void SelectionAmountSheet::cancelled()
{
    // The operation may already be over when this runs, and then there is nothing left to cancel.
    if (selectionState(session()).selectionAmountOperation.get()) cancelSelectionAmountSheet(session());
}

void SelectionAmountSheet::showEvent(QShowEvent* event)
{
    Sheet::showEvent(event);
    row_->field()->setFocus(Qt::OtherFocusReason);
    // With the remembered amount selected, the first typed digit replaces it instead of being
    // added to it.
    row_->field()->selectAll();
}

// ---- Color Range ----

namespace {

// Draws the color range preview as a centered picture with the proportions of the edited image, on
// black and with a thin border. refresh() sets both members and then asks for a repaint.
class PreviewBox final : public QLabel {
public:
    using QLabel::QLabel;
    // Null leaves just the black box and its border.
    gfx::ImageRef image;
    QSize pictureSize{292, 200};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The smaller ratio makes the whole picture fit 292 by 200. A 584 by 300 picture gives 0.5
        // and 0.67, so it is drawn at 0.5 as 292 by 150; in a box 200 high that leaves 25 above
        // and below. The lower bound of 1 avoids a division by zero for an empty size.
        const double scale =
            std::min(292.0 / std::max(1, pictureSize.width()), 200.0 / std::max(1, pictureSize.height()));
        const QSizeF size(pictureSize.width() * scale, pictureSize.height() * scale);
        const QRectF box((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
        painter.fillRect(box, colors::toneBlack);
        // The bytes are read below as one gray value per pixel, so an image in another layout is
        // not drawn.
        if (image && image->isGray()) {
            const gfx::PixelView pixels = image->pixels();
            // This QImage borrows the pixels without copying them; the image member keeps them
            // alive while they are drawn. drawImage() stretches the view over the box, so the
            // preview may be smaller than the picture it stands for.
            const QImage view(pixels.data, int(pixels.width), int(pixels.height), qsizetype(pixels.rowBytes),
                              QImage::Format_Grayscale8);
            painter.drawImage(box, view);
        }
        painter.setPen(whiteAlpha(0.2));
        // Moving each side in by half a pixel keeps the one pixel pen inside the box.
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

ColorRangeSheet::ColorRangeSheet(std::shared_ptr<EditorSession> session, QWidget* parent)
    : Sheet(std::move(session), tr("OK"), parent), watcher_(this, [this] { refresh(); })
{
    setObjectName("colorRangeSheet");
    setWindowTitle(tr("Color Range"));
    setAccessibleName(tr("Color Range"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* modes = new QHBoxLayout;
    modes->setSpacing(6);
    // The three arrays share the index i, which is also cast to HueSampleMode, so their order must
    // follow that enumeration.
    const QString names[] = {tr("Sample"), tr("Add"), tr("Remove")};
    const QString tips[] = {tr("Click the image to select that color"),
                            tr("Click the image to add that color to the selection"),
                            tr("Click the image to take that color out of the selection")};
    const QString badges[] = {QString(), QStringLiteral("+"), QStringLiteral("−")};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("colorRangeMode%1").arg(i));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(symbolIcon(Symbol::eyedropper, colors::text));
        button->setText(badges[i]);
        button->setToolButtonStyle(i == 0 ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        button->setToolTip(tips[i]);
        button->setAccessibleName(tr("%1 color").arg(names[i]));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, i] {
            auto& range = selectionState(this->session()).colorRange;
            if (const auto& edit = range.get(); edit && edit->sampleMode != HueSampleMode(i)) {
                // The edit is copied and replaced as a whole, not changed in place, so whoever
                // still holds the old one keeps what it had.
                auto changed = std::make_shared<ColorRangeEdit>(*edit);
                changed->sampleMode = HueSampleMode(i);
                range.set(std::move(changed));
            }
            // Needed even when the mode is unchanged: clicking the checked button unchecks it, and
            // no button group is there to prevent that.
            refresh();
        });
        modes_[i] = button;
        modes->addWidget(button);
    }
    modes->addStretch();
    column->addLayout(modes);

    auto* previewBox = new PreviewBox(this);
    previewBox->setObjectName("colorRangePreview");
    previewBox->setAccessibleName(tr("Preview"));
    previewBox->setFixedHeight(200);
    preview_ = previewBox;
    column->addWidget(preview_);

    instruction_ = calloutLabel({}, this);
    QPalette palette = instruction_->palette();
    palette.setColor(QPalette::WindowText, colors::secondaryText);
    instruction_->setPalette(palette);
    column->addWidget(instruction_);

    fuzziness_ = new ValueRow({.title = tr("Fuzziness"), .low = 0, .high = 200, .step = 1}, this);
    fuzziness_->field()->setObjectName("colorRangeFuzziness");
    fuzziness_->setToolTip(tr("How far a color may be from the picked ones and still be selected"));
    fuzziness_->bind({[this] {
                          const auto& edit = selectionState(this->session()).colorRange.get();
                          return edit ? edit->fuzziness : 40.0;
                      },
                      [this](double v) {
                          const auto& edit = selectionState(this->session()).colorRange.get();
                          if (!edit) return;
                          // The value becomes a whole number from 0 to 200: 37.6 gives 38 and 250
                          // gives 200. NaN and infinity give 0, since clamping would let NaN
                          // through.
                          const double whole = std::isfinite(v) ? std::clamp(std::round(v), 0.0, 200.0) : 0.0;
                          if (whole != edit->fuzziness) setColorRangeFuzziness(this->session(), whole);
                      }});
    column->addWidget(fuzziness_);

    invert_ = new QCheckBox(tr("Invert"), this);
    invert_->setObjectName("colorRangeInvert");
    invert_->setToolTip(tr("Select everything except those colors, such as all but a green screen"));
    connect(invert_, &QCheckBox::toggled, this, [this](bool on) {
        const auto& edit = selectionState(this->session()).colorRange.get();
        // toggled also fires when code sets the box, so a state that already matches the edit is
        // not written again.
        if (edit && edit->invert != on) setColorRangeInvert(this->session(), on);
    });
    column->addWidget(invert_);

    error_ = calloutLabel({}, this);
    error_->setObjectName("colorRangeError");
    palette = error_->palette();
    palette.setColor(QPalette::WindowText, colors::warning);
    error_->setPalette(palette);
    column->addWidget(error_);
    column->addWidget(sheetDivider(this));
    column->addWidget(buttonBox());
    setFixedWidth(340);

    // Watching starts once the controls exist, because refresh() touches nearly all of them.
    watcher_.watch(selectionState(this->session()).colorRange.changed());
    refresh();
}

ColorRangeSheet::~ColorRangeSheet()
{
    // Cancelling changes the color range, which would otherwise call refresh() on a sheet that is
    // being destroyed.
    watcher_.clear();
    cancelIfOpen();
}

void ColorRangeSheet::refresh()
{
    const auto& edit = selectionState(session()).colorRange.get();
    // A held mode is shown in place of the chosen one while it lasts; sampleMode keeps the choice
    // underneath. Without an edit no button is checked.
    const HueSampleMode effective = edit ? edit->held.value_or(edit->sampleMode) : HueSampleMode::replace;
    for (int i = 0; i < 3; ++i) modes_[i]->setChecked(edit && HueSampleMode(i) == effective);
    auto* box = static_cast<PreviewBox*>(preview_);
    box->image = edit ? edit->preview : nullptr;
    // The shape of the box comes from the edited image and not from the preview, so it is right
    // even before a preview exists.
    box->pictureSize = edit && edit->image ? QSize(edit->image->width(), edit->image->height()) : QSize(292, 200);
    box->update();
    instruction_->setText(!edit || edit->include.empty() ? tr("Click the image to pick the color to select.")
                                                         : tr("Shift-click adds a color, Alt-click takes one away."));
    {
        const QSignalBlocker quiet(invert_);
        invert_->setChecked(edit && edit->invert);
    }
    error_->setVisible(edit && edit->error);
    if (edit && edit->error) error_->setText(QString::fromStdString(*edit->error));
    // This row was bound without a change signal, so it has to be told to read the edit again.
    fuzziness_->refresh();
    refreshConfirmButton();
}

bool ColorRangeSheet::canConfirm() const { return colorRangeIsCurrent(session()); }

void ColorRangeSheet::confirmed()
{
    if (selectionState(session()).colorRange.get()) commitColorRange(session());
}

void ColorRangeSheet::cancelled()
{
    if (selectionState(session()).colorRange.get()) cancelColorRange(session());
}

} // namespace lv::ui
