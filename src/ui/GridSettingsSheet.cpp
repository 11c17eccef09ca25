/*
 * Runs the grid dialog, which edits spacing, subdivisions and look while the canvas previews them.
 * Every control leads to a setter that stores the value, sends a preview and calls refresh, which
 * writes all widgets anew from the stored values. Confirming and cancelling meet in finishWith,
 * which hands over the result once and closes the dialog. The coroutine at the end opens the
 * sheet, waits for it and returns the chosen settings, or none.
 */
#include "ui/GridSettingsSheet.h"

#include "session/EditorSession.h"
#include "ui/ArrowStepping.h"
#include "ui/DialogColorSwatch.h"
#include "ui/Theme.h"

#include <QComboBox>
#include "ui/Dialogs.h"
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lv::ui {

namespace {

// These limits bind the drag labels and decide whether OK is enabled, but typed numbers are stored
// even when they lie outside.
constexpr int64_t minSpacing = 2;
constexpr int64_t maxSpacing = 4096;
constexpr int64_t minSubdivisions = 1;
constexpr int64_t maxSubdivisions = 64;

// A row label that changes its number when dragged sideways: the start value
// plus the drag times the sensitivity, limited to a range, rounded.
class ScrubLabel final : public QLabel {
public:
    ScrubLabel(const QString& text, double sensitivity, double low, double high, std::function<double()> value,
               std::function<void(int64_t)> change, QWidget* parent)
        : QLabel(text, parent),
          sensitivity_(sensitivity),
          low_(low),
          high_(high),
          value_(std::move(value)),
          change_(std::move(change))
    {
        setCursor(Qt::SizeHorCursor);
    }

protected:
    // The value is read once, at the press; later moves are measured from it.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        startX_ = event->globalPosition().x();
        startValue_ = value_();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Without a start position the press did not begin on this label with the left button, or
        // the drag has already ended.
        if (!(event->buttons() & Qt::LeftButton) || !startX_) return;
        // Counting from the press rather than from the last move keeps rounding errors from adding
        // up. With a sensitivity of 0.2, a start of 8 and a drag of 12 pixels to the right, 8 +
        // 2.4 = 10.4 is passed on as 10.
        const double v = std::clamp(startValue_ + (event->globalPosition().x() - *startX_) * sensitivity_, low_, high_);
        change_(std::llround(v));
    }
    // Releasing any button ends the drag, even if the left one is still down.
    void mouseReleaseEvent(QMouseEvent*) override { startX_.reset(); }

private:
    double sensitivity_, low_, high_;
    std::function<double()> value_;
    std::function<void(int64_t)> change_;
    // Holds a value only during a drag.
    std::optional<double> startX_;
    double startValue_ = 0;
};

QString presetTitle(GridAppearance::Preset preset)
{
    // A string_view need not end in a null character, so the length is passed along.
    const std::string_view raw = rawValue(preset);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

QString styleTitle(GridAppearance::Style style)
{
    const std::string_view raw = rawValue(style);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

// Asks a default appearance with only the preset changed, so the result does not depend on the
// sheet's current look.
PaletteColor presetColor(GridAppearance::Preset preset)
{
    GridAppearance look;
    look.preset = preset;
    return look.lineColor();
}

// Reads numbers as the user's locale writes them: with US English settings "1,024" gives 1024.
// Empty or unfinished text gives none, which callers take as "leave the value alone".
std::optional<int64_t> parseInteger(const QString& text)
{
    bool ok = false;
    const qlonglong value = QLocale().toLongLong(text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return static_cast<int64_t>(value);
}

// 0 to 2 fraction digits, as many as the value needs.
QString shortDecimal(double value)
{
    // Tries 0 digits, then 1, and otherwise stays at 2: 8 becomes "8", 2.5 becomes "2.5" and 10/3
    // becomes "3.33". The tolerance absorbs the error of binary fractions.
    int digits = 2;
    for (int d = 0; d < 2; ++d) {
        const double scale = std::pow(10.0, d);
        if (std::abs(std::round(value * scale) / scale - value) < 1e-9) {
            digits = d;
            break;
        }
    }
    return QLocale().toString(value, 'f', digits);
}

QLabel* rowLabel(QLabel* label)
{
    // One width for all row labels lines up the controls beside them.
    label->setFixedWidth(110);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

void setFieldValue(QLineEdit* field, int64_t value, bool grouped)
{
    const QString text = grouped ? QLocale().toString(static_cast<qlonglong>(value))
                                 : QString::number(static_cast<qlonglong>(value));
    // Text that already stands for the value is left as typed. Someone who types "1024" keeps it,
    // and the cursor's place, although the grouped form would be "1,024".
    if (field->text() != text && parseInteger(field->text()) != value) field->setText(text);
}

} // namespace

GridSettingsSheet::GridSettingsSheet(EditorSession& session, GridSettings initial, Preview preview, Finish finish,
                                     QWidget* parent)
    : QDialog(parent),
      session_(session),
      preview_(std::move(preview)),
      finish_(std::move(finish)),
      spacing_(initial.grid.spacing),
      subdivisions_(initial.grid.subdivisions),
      appearance_(initial.appearance)
{
    setObjectName("gridSettingsSheet");
    setWindowTitle("Grid");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    setFixedWidth(360);

    auto* title = new QLabel("Grid", this);
    title->setFont(uiFont(17, QFont::Bold));
    column->addWidget(title);

    const auto row = [&] {
        auto* layout = new QHBoxLayout;
        layout->setSpacing(8);
        column->addLayout(layout);
        return layout;
    };

    // Colour.
    auto* colorRow = row();
    colorRow->addWidget(rowLabel(new QLabel("Color", this)));
    preset_ = new QComboBox(this);
    preset_->setObjectName("gridColor");
    preset_->setAccessibleName("Color");
    for (auto preset : allGridPresets) preset_->addItem(presetTitle(preset));
    // QComboBox sends activated only for a choice by the user, so the index that refresh sets does
    // not come back here. The index fits because the items were added in the array's order.
    QObject::connect(preset_, &QComboBox::activated, this,
                     [this](int index) { setPreset(allGridPresets[static_cast<size_t>(index)]); });
    colorRow->addWidget(preset_);
    swatch_ = new DialogColorSwatch(session_, "Grid Color", "Choose a custom grid color", this);
    swatch_->setObjectName("gridColorSwatch");
    swatch_->onColorChange = [this](const PaletteColor& c) { chooseColor(c); };
    colorRow->addWidget(swatch_);
    colorRow->addStretch(1);

    // Style.
    auto* styleRow = row();
    styleRow->addWidget(rowLabel(new QLabel("Style", this)));
    style_ = new QComboBox(this);
    style_->setObjectName("gridStyle");
    style_->setAccessibleName("Style");
    for (auto style : allGridStyles) style_->addItem(styleTitle(style));
    QObject::connect(style_, &QComboBox::activated, this,
                     [this](int index) { setStyle(allGridStyles[static_cast<size_t>(index)]); });
    styleRow->addWidget(style_);
    styleRow->addStretch(1);

    // Opacity.
    auto* opacityRow = row();
    // At 0.5 per pixel, a drag of two pixels changes the opacity by one percent.
    opacityRow->addWidget(rowLabel(new ScrubLabel(
        "Opacity", 0.5, 1, 100, [this] { return double(appearance_.opacity); },
        [this](int64_t v) { setOpacity(v); }, this)));
    opacity_ = new QSlider(Qt::Horizontal, this);
    opacity_->setObjectName("gridOpacity");
    // The range has to be set before the signal is connected. It moves a new slider from 0 to 1,
    // and a connected slot would then overwrite the opacity and run refresh while later widgets do
    // not exist yet.
    opacity_->setRange(1, 100);
    QObject::connect(opacity_, &QSlider::valueChanged, this, [this](int v) { setOpacity(v); });
    opacityRow->addWidget(opacity_, 1);
    auto* opacityUnit = new QHBoxLayout;
    opacityUnit->setSpacing(2);
    opacityField_ = new QLineEdit(this);
    opacityField_->setObjectName("gridOpacityField");
    opacityField_->setAccessibleName("Opacity");
    opacityField_->setFixedWidth(48);
    opacityField_->setAlignment(Qt::AlignRight);
    // Unlike the two grid fields, this one applies its number only when editing ends: "250"
    // becomes 100, and text that is no number brings back the current opacity.
    QObject::connect(opacityField_, &QLineEdit::editingFinished, this, [this] {
        if (const auto v = parseInteger(opacityField_->text())) setOpacity(std::clamp<int64_t>(*v, 1, 100));
        // Written directly because refresh skips this field while it has the focus, and does not
        // run at all when the opacity is unchanged.
        opacityField_->setText(QLocale().toString(static_cast<qlonglong>(appearance_.opacity)));
    });
    applyArrowStepping(
        opacityField_, 1, [this] { return double(appearance_.opacity); },
        [this](double v) {
            setOpacity(std::clamp<int64_t>(std::llround(v), 1, 100));
            // The field normally has the focus while arrows step it, so refresh would leave the
            // old number standing.
            opacityField_->setText(QLocale().toString(static_cast<qlonglong>(appearance_.opacity)));
        });
    opacityUnit->addWidget(opacityField_);
    opacityUnit->addWidget(new QLabel("%", this));
    opacityRow->addLayout(opacityUnit);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet("color: " + colors::divider.name());
    column->addWidget(divider);

    // Spacing and subdivisions.
    auto* spacingRow = row();
    spacingRow->addWidget(rowLabel(new ScrubLabel(
        "Gridline every", 1, double(minSpacing), double(maxSpacing), [this] { return double(spacing_); },
        [this](int64_t v) { setSpacing(v); }, this)));
    spacingField_ = new QLineEdit(this);
    spacingField_->setObjectName("gridSpacing");
    spacingField_->setAccessibleName("Gridline every");
    spacingField_->setFixedWidth(70);
    spacingField_->setAlignment(Qt::AlignRight);
    // Each keystroke is stored without clamping. On the way to "16" the entry is 1 for a moment,
    // which only disables OK; clamping it would change the text under the user's hands. textEdited
    // is not sent for setText, so refresh causes no loop.
    QObject::connect(spacingField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto v = parseInteger(text)) setSpacing(*v);
    });
    // Leaving the field replaces unreadable text with the last number that could be read. A number
    // out of range stays visible, together with the warning.
    QObject::connect(spacingField_, &QLineEdit::editingFinished, this, [this] {
        spacingField_->setText(QLocale().toString(static_cast<qlonglong>(spacing_)));
    });
    spacingRow->addWidget(spacingField_);
    auto* pixels = new QLabel("pixels", this);
    QPalette secondary = pixels->palette();
    secondary.setColor(QPalette::WindowText, colors::secondaryText);
    pixels->setPalette(secondary);
    spacingRow->addWidget(pixels);
    spacingRow->addStretch(1);

    auto* subdivisionsRow = row();
    // Five pixels of drag make one subdivision.
    subdivisionsRow->addWidget(rowLabel(new ScrubLabel(
        "Subdivisions", 0.2, double(minSubdivisions), double(maxSubdivisions),
        [this] { return double(subdivisions_); }, [this](int64_t v) { setSubdivisions(v); }, this)));
    subdivisionsField_ = new QLineEdit(this);
    subdivisionsField_->setObjectName("gridSubdivisions");
    subdivisionsField_->setAccessibleName("Subdivisions");
    subdivisionsField_->setFixedWidth(70);
    subdivisionsField_->setAlignment(Qt::AlignRight);
    QObject::connect(subdivisionsField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto v = parseInteger(text)) setSubdivisions(*v);
    });
    QObject::connect(subdivisionsField_, &QLineEdit::editingFinished, this, [this] {
        subdivisionsField_->setText(QLocale().toString(static_cast<qlonglong>(subdivisions_)));
    });
    subdivisionsRow->addWidget(subdivisionsField_);
    subdivisionsRow->addStretch(1);

    explanation_ = new QLabel(this);
    explanation_->setObjectName("gridExplanation");
    explanation_->setWordWrap(true);
    explanation_->setFont(uiFont(12));
    column->addWidget(explanation_);

    auto* buttons = row();
    auto* cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("cancel");
    // Otherwise QDialog would make this button the default while it has the focus, and Enter would
    // press it instead of OK.
    cancelButton->setAutoDefault(false);
    QObject::connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    buttons->addWidget(cancelButton);
    auto* defaults = new QPushButton("Restore Defaults", this);
    defaults->setObjectName("restoreDefaults");
    defaults->setAutoDefault(false);
    QObject::connect(defaults, &QPushButton::clicked, this, [this] { restoreDefaults(); });
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("ok");
    ok_->setDefault(true);
    QObject::connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
    buttons->addWidget(ok_);

    // Has to come last, since it writes to every control created above.
    refresh();
}

GridSettingsSheet::~GridSettingsSheet()
{
    // A focused field finishes its editing while the children are torn down,
    // after this part of the dialog is gone.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

// Besides the two ranges, a subdivision must be at least one pixel wide. Spacing 8 with 16
// subdivisions passes both ranges but fails here, as each would be half a pixel.
bool GridSettingsSheet::entriesValid() const
{
    return spacing_ >= minSpacing && spacing_ <= maxSpacing && subdivisions_ >= minSubdivisions &&
           subdivisions_ <= maxSubdivisions && subdivisions_ <= spacing_;
}

void GridSettingsSheet::setSpacing(int64_t spacing)
{
    // An unchanged number stops here, so a drag that still rounds to the same value sends no
    // further preview.
    if (spacing == spacing_) return;
    spacing_ = spacing;
    gridChanged();
}

void GridSettingsSheet::setSubdivisions(int64_t subdivisions)
{
    if (subdivisions == subdivisions_) return;
    subdivisions_ = subdivisions;
    gridChanged();
}

// While the entries are out of range the canvas keeps the last grid it showed.
void GridSettingsSheet::gridChanged()
{
    if (entriesValid() && preview_) preview_({clampedGrid(), appearance_});
    // Runs for invalid entries too, to show the warning and disable OK.
    refresh();
}

void GridSettingsSheet::setAppearance(const GridAppearance& appearance)
{
    if (appearance == appearance_) return;
    appearance_ = appearance;
    // A change of look shows at once, on the grid brought into range.
    if (preview_) preview_({clampedGrid(), appearance_});
    refresh();
}

void GridSettingsSheet::setPreset(GridAppearance::Preset preset)
{
    // A preset chosen from the menu ends the memory of an earlier pick; choosing "Custom" keeps
    // it.
    if (preset != GridAppearance::Preset::custom) pickedFrom_.reset();
    GridAppearance look = appearance_;
    look.preset = preset;
    setAppearance(look);
}

void GridSettingsSheet::setStyle(GridAppearance::Style style)
{
    GridAppearance look = appearance_;
    look.style = style;
    setAppearance(look);
}

void GridSettingsSheet::setOpacity(int64_t percent)
{
    GridAppearance look = appearance_;
    // Clamped here as well, so no caller can store an opacity outside 1 to 100.
    look.opacity = std::clamp<int64_t>(percent, 1, 100);
    setAppearance(look);
}

// Picking turns the menu to "Custom"; coming back to the exact colour of the
// preset the user started from (as a cancelled picker does) turns it back.
void GridSettingsSheet::chooseColor(const PaletteColor& color)
{
    // A picker that hands back the colour already shown must not turn a preset into "Custom".
    if (color == appearance_.lineColor()) return;
    if (pickedFrom_ && color == presetColor(*pickedFrom_)) {
        const GridAppearance::Preset preset = *pickedFrom_;
        pickedFrom_.reset();
        GridAppearance look = appearance_;
        look.preset = preset;
        setAppearance(look);
        return;
    }
    // Only the first pick away from a preset is remembered. Later picks find the preset already
    // custom and leave pickedFrom_ alone, so cancelling after several picks still leads back to
    // the starting preset.
    if (appearance_.preset != GridAppearance::Preset::custom) pickedFrom_ = appearance_.preset;
    GridAppearance look = appearance_;
    look.customColor = color;
    look.preset = GridAppearance::Preset::custom;
    setAppearance(look);
}

// Only fills in the default entries; OK is still needed to keep them. Each setter that finds a
// change reports it separately. If the old subdivisions exceed the default spacing, the first call
// sends no preview, because the pair is invalid until the second.
void GridSettingsSheet::restoreDefaults()
{
    const LayoutGrid grid;
    const GridAppearance look;
    setSpacing(grid.spacing);
    setSubdivisions(grid.subdivisions);
    pickedFrom_.reset();
    setPreset(look.preset);
    setStyle(look.style);
    setOpacity(look.opacity);
}

QString GridSettingsSheet::explanation() const { return explanation_->text(); }

// Brings all widgets in line with the stored values. It may run in the middle of typing or
// dragging, so it must neither disturb a field in use nor set off the setters again.
void GridSettingsSheet::refresh()
{
    const QLocale locale;
    preset_->setCurrentIndex(static_cast<int>(std::find(allGridPresets.begin(), allGridPresets.end(), appearance_.preset) -
                                              allGridPresets.begin()));
    style_->setCurrentIndex(static_cast<int>(std::find(allGridStyles.begin(), allGridStyles.end(), appearance_.style) -
                                             allGridStyles.begin()));
    swatch_->setColor(appearance_.lineColor());
    if (opacity_->value() != appearance_.opacity) {
        // QSlider reports valueChanged for changes made by code too; blocking it keeps this update
        // from calling setOpacity again.
        const QSignalBlocker quiet(opacity_);
        opacity_->setValue(static_cast<int>(appearance_.opacity));
    }
    // Typed opacity is not stored until editing ends, so writing here would wipe out a half-typed
    // number. The grid fields below need no such test, as their numbers are stored while typing.
    if (!opacityField_->hasFocus()) setFieldValue(opacityField_, appearance_.opacity, true);
    setFieldValue(spacingField_, spacing_, true);
    setFieldValue(subdivisionsField_, subdivisions_, true);

    const bool valid = entriesValid();
    QPalette shade = explanation_->palette();
    if (valid) {
        // Valid entries have at least one subdivision, so the division below cannot be by zero.
        const LayoutGrid grid = clampedGrid();
        explanation_->setText("A subdivision every " +
                              shortDecimal(double(grid.spacing) / double(grid.subdivisions)) + " pixels.");
        shade.setColor(QPalette::WindowText, colors::secondaryText);
    } else {
        explanation_->setText("Use gridlines every " + QString::number(minSpacing) + "\u2013" +
                              locale.toString(static_cast<qlonglong>(maxSpacing)) + " pixels and " +
                              QString::number(minSubdivisions) + "\u2013" + QString::number(maxSubdivisions) +
                              " subdivisions, no more than the pixels between gridlines.");
        shade.setColor(QPalette::WindowText, colors::warning);
    }
    explanation_->setPalette(shade);
    ok_->setEnabled(valid);
    // The explanation takes as many lines as it needs; the dialog grows and shrinks with it.
    if (QLayout* column = layout(); column && column->hasHeightForWidth())
        setFixedHeight(column->totalHeightForWidth(width()));
}

void GridSettingsSheet::confirm()
{
    if (finished_ || !entriesValid()) return;
    // The picker is closed before appearance_ is read, so a colour it hands back on closing still
    // reaches the result.
    dismissDialogColorPicker(session_);
    finishWith(GridSettings{LayoutGrid{spacing_, subdivisions_}, appearance_});
}

// Does not send the initial settings as a last preview. The empty result is what tells the
// receiver that the previewed grid was not accepted.
void GridSettingsSheet::cancel()
{
    if (finished_) return;
    dismissDialogColorPicker(session_);
    finishWith(std::nullopt);
}

void GridSettingsSheet::finishWith(std::optional<GridSettings> settings)
{
    // Set before the callback runs, so that a call to confirm, cancel or done from inside it
    // cannot finish the sheet a second time.
    finished_ = true;
    const bool confirmed = settings.has_value();
    if (finish_) {
        // Moved to a local first, so the member is already empty during the call and the
        // callback's captures live until it returns.
        Finish finish = std::move(finish_);
        finish_ = nullptr;
        finish(std::move(settings));
    }
    QDialog::done(confirmed ? QDialog::Accepted : QDialog::Rejected);
}

// QDialog also comes through here for Escape and the window's close button, so those end as a
// cancel with a result delivered. Accepting with invalid entries counts as cancelling too.
void GridSettingsSheet::done(int result)
{
    if (finished_) {
        QDialog::done(result);
        return;
    }
    if (result == QDialog::Accepted && entriesValid()) confirm();
    else cancel();
}

QCoro::Task<std::optional<GridSettings>> runGridSettingsSheet(QPointer<QWidget> window, EditorSession& session,
                                                              GridSettings current,
                                                              std::function<void(const GridSettings&)> preview)
{
    // Shared with the finish callback, so it outlasts the sheet. It stays empty if the sheet is
    // destroyed without finishing, which reads as a cancel.
    auto answer = std::make_shared<std::optional<GridSettings>>();
    // The parent window may delete the sheet during the wait; the QPointer then turns null and the
    // deletion below is skipped.
    QPointer<GridSettingsSheet> sheet = new GridSettingsSheet(
        session, current, std::move(preview), [answer](std::optional<GridSettings> chosen) { *answer = chosen; },
        window.data());
    auto opened = openAndAwait(window, sheet.data());
    co_await opened;
    // Deletion is put off to the event loop, so that calls of the sheet still on the stack can
    // return first.
    if (sheet) sheet->deleteLater();
    std::optional<GridSettings> chosen = *answer;
    co_return chosen;
}

} // namespace lv::ui
