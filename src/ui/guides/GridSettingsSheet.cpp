/*
 * Lets the user edit a layout grid's spacing, subdivisions and look in a dialog, with each usable
 * change handed to a preview callback. The setters change the members that hold the pending
 * settings, call the preview, and finish with refresh(), which copies those members back into the
 * controls. Numbers may be out of range while being typed, so entriesValid() decides whether a
 * grid change is previewed and which explanation shows. The result leaves once, through
 * finishWith(): settings on confirm, nothing on cancel. runGridSettingsSheet() wraps this as a
 * coroutine that waits for the sheet and returns that result.
 */
#include "ui/guides/GridSettingsSheet.h"

#include "session/EditorSession.h"
#include "ui/widgets/DialogColorSwatch.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lv::ui {

namespace {

// These limits feed the rows' ranges, entriesValid() and the explanation's text, so a change here
// reaches all three.
constexpr int64_t minSpacing = 2;
constexpr int64_t maxSpacing = 4096;
constexpr int64_t minSubdivisions = 1;
constexpr int64_t maxSubdivisions = 64;

// The size is passed along because a string_view need not end in a null character.
QString presetTitle(GridAppearance::Preset preset)
{
    const std::string_view raw = rawValue(preset);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

QString styleTitle(GridAppearance::Style style)
{
    const std::string_view raw = rawValue(style);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

// Asks a default look with only the preset changed, so the colour comes from the same lineColor()
// that chooseColor() compares against.
PaletteColor presetColor(GridAppearance::Preset preset)
{
    GridAppearance look;
    look.preset = preset;
    return look.lineColor();
}

// 0 to 2 fraction digits, as many as the value needs.
QString shortDecimal(double value)
{
    // Two digits is the fallback when neither zero nor one is enough: 8 gives "8", 2.5 gives
    // "2.5", and 10/3 gives "3.33".
    int digits = 2;
    for (int d = 0; d < 2; ++d) {
        const double scale = std::pow(10.0, d);
        // The tolerance absorbs floating-point error, which an exact comparison would take for a
        // needed digit.
        if (std::abs(std::round(value * scale) / scale - value) < 1e-9) {
            digits = d;
            break;
        }
    }
    return QLocale().toString(value, 'f', digits);
}

// Shared by the plain labels and the ValueRows so that their controls line up in one column.
constexpr int labelWidth = 110;

QLabel* rowLabel(QLabel* label)
{
    label->setFixedWidth(labelWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

// Copies the initial settings into members before any control is built, because the rows' getters
// and the closing refresh() read them. Opening the sheet does not call the preview.
GridSettingsSheet::GridSettingsSheet(std::shared_ptr<EditorSession> session, GridSettings initial, Preview preview,
                                     Finish finish, QWidget* parent)
    : Sheet(std::move(session), tr("OK"), parent),
      preview_(std::move(preview)),
      finish_(std::move(finish)),
      spacing_(initial.grid.spacing),
      subdivisions_(initial.grid.subdivisions),
      appearance_(initial.appearance)
{
    setObjectName("gridSettingsSheet");
    setWindowTitle(tr("Grid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    // With the width fixed, the wrapped explanation alone decides how the height varies, which
    // refresh() then works out.
    setFixedWidth(360);

    auto* title = new QLabel(tr("Grid"), this);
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
    colorRow->addWidget(rowLabel(new QLabel(tr("Color"), this)));
    preset_ = new QComboBox(this);
    preset_->setObjectName("gridColor");
    preset_->setAccessibleName(tr("Color"));
    for (auto preset : allGridPresets) preset_->addItem(presetTitle(preset));
    // The activated signal comes only from a user's choice, so refresh() can set the current index
    // without calling back into setPreset(). The index is valid for allGridPresets because the
    // items were added in that order.
    QObject::connect(preset_, &QComboBox::activated, this,
                     [this](int index) { setPreset(allGridPresets[static_cast<size_t>(index)]); });
    colorRow->addWidget(preset_);
    swatch_ = new DialogColorSwatch(sharedSession(), "Grid Color", tr("Choose a custom grid color"), this);
    swatch_->setObjectName("gridColorSwatch");
    swatch_->onColorChange = [this](const PaletteColor& c) { chooseColor(c); };
    colorRow->addWidget(swatch_);
    colorRow->addStretch(1);

    // Style.
    auto* styleRow = row();
    styleRow->addWidget(rowLabel(new QLabel(tr("Style"), this)));
    style_ = new QComboBox(this);
    style_->setObjectName("gridStyle");
    style_->setAccessibleName(tr("Style"));
    for (auto style : allGridStyles) style_->addItem(styleTitle(style));
    QObject::connect(style_, &QComboBox::activated, this,
                     [this](int index) { setStyle(allGridStyles[static_cast<size_t>(index)]); });
    styleRow->addWidget(style_);
    styleRow->addStretch(1);

    // Opacity.
    opacity_ = new ValueRow({.title = tr("Opacity"), .low = 1, .high = 100, .sensitivity = 0.5, .unit = "%"}, this);
    opacity_->setObjectName("gridOpacity");
    opacity_->field()->setObjectName("gridOpacityField");
    opacity_->setLabelWidth(labelWidth);
    // The row keeps reading and writing through these two functions, so appearance_ stays the one
    // source of the value. Fractions from the row are rounded to a whole percent.
    opacity_->bind({[this] { return double(appearance_.opacity); }, [this](double v) { setOpacity(std::llround(v)); }});
    column->addWidget(opacity_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet("color: " + colors::divider.name());
    column->addWidget(divider);

    // Spacing and subdivisions: typed entries count as typed, out of range
    // too (the explanation says what fits); dragging the labels stays in range.
    constexpr double typedLimit = 1e12;
    // The typed limit of 1e12 lies well inside int64_t and is exact in a double, so std::llround
    // cannot overflow on an entry within it.
    spacingRow_ = new ValueRow({.title = tr("Gridline every"),
                                .low = double(minSpacing),
                                .high = double(maxSpacing),
                                .step = 0,
                                .slider = false,
                                .unit = tr("pixels"),
                                .live = true,
                                .typedLow = -typedLimit,
                                .typedHigh = typedLimit},
                               this);
    spacingRow_->field()->setObjectName("gridSpacing");
    spacingRow_->setLabelWidth(labelWidth);
    spacingRow_->bind({[this] { return double(spacing_); }, [this](double v) { setSpacing(std::llround(v)); }});
    column->addWidget(spacingRow_);
    subdivisionsRow_ = new ValueRow({.title = tr("Subdivisions"),
                                     .low = double(minSubdivisions),
                                     .high = double(maxSubdivisions),
                                     .step = 0,
                                     .sensitivity = 0.2,
                                     .slider = false,
                                     .live = true,
                                     .typedLow = -typedLimit,
                                     .typedHigh = typedLimit},
                                    this);
    subdivisionsRow_->field()->setObjectName("gridSubdivisions");
    subdivisionsRow_->setLabelWidth(labelWidth);
    subdivisionsRow_->bind(
        {[this] { return double(subdivisions_); }, [this](double v) { setSubdivisions(std::llround(v)); }});
    column->addWidget(subdivisionsRow_);

    explanation_ = new QLabel(this);
    explanation_->setObjectName("gridExplanation");
    explanation_->setWordWrap(true);
    explanation_->setFont(uiFont(12));
    column->addWidget(explanation_);

    auto* defaults = buttonBox()->addButton(QDialogButtonBox::RestoreDefaults);
    defaults->setObjectName("restoreDefaults");
    defaults->setIcon({});
    // An auto-default button can be pressed by Enter in a dialog; turning that off keeps Enter
    // from discarding the user's entries.
    defaults->setAutoDefault(false);
    QObject::connect(defaults, &QPushButton::clicked, this, [this] { restoreDefaults(); });
    column->addWidget(buttonBox());

    refresh();
}

// Cancels while this class's members, finish_ among them, still exist; once this destructor has
// ended, a virtual call from the base could no longer reach cancelled().
GridSettingsSheet::~GridSettingsSheet() { cancelIfOpen(); }

QLineEdit* GridSettingsSheet::opacityField() const { return opacity_->field(); }

QLineEdit* GridSettingsSheet::spacingField() const { return spacingRow_->field(); }

// Besides each number's own range, a cell may not have more subdivisions than pixels: spacing 8
// with 16 subdivisions fails, though both are in range, since lines would fall half a pixel apart.
bool GridSettingsSheet::entriesValid() const
{
    return spacing_ >= minSpacing && spacing_ <= maxSpacing && subdivisions_ >= minSubdivisions &&
           subdivisions_ <= maxSubdivisions && subdivisions_ <= spacing_;
}

// Stores the number even when out of range, so the field can keep what was typed. An unchanged
// value returns early, without another preview.
void GridSettingsSheet::setSpacing(int64_t spacing)
{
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
    // The preview callback may be empty, so it is tested before the call.
    if (entriesValid() && preview_) preview_({clampedGrid(), appearance_});
    refresh();
}

// Preset, style, opacity and colour changes all pass through here, which gives them one
// comparison, one preview and one refresh.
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
    // Choosing a named preset makes the remembered starting point stale. Choosing Custom keeps it,
    // so picking the starting colour again can still return to that preset.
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
    look.opacity = std::clamp<int64_t>(percent, 1, 100);
    setAppearance(look);
}

// Picking turns the menu to "Custom"; coming back to the exact colour of the
// preset the user started from (as a cancelled picker does) turns it back.
void GridSettingsSheet::chooseColor(const PaletteColor& color)
{
    // Setting the colour already shown must not turn a named preset into Custom.
    if (color == appearance_.lineColor()) return;
    if (pickedFrom_ && color == presetColor(*pickedFrom_)) {
        // The preset is copied out first because the reset empties the optional.
        const GridAppearance::Preset preset = *pickedFrom_;
        pickedFrom_.reset();
        GridAppearance look = appearance_;
        look.preset = preset;
        setAppearance(look);
        return;
    }
    // Remembered only on leaving a named preset, so a run of picks keeps the first start: from
    // preset A, picking X and then Y still leaves A stored, and picking A's colour next selects A
    // again.
    if (appearance_.preset != GridAppearance::Preset::custom) pickedFrom_ = appearance_.preset;
    GridAppearance look = appearance_;
    look.customColor = color;
    look.preset = GridAppearance::Preset::custom;
    setAppearance(look);
}

// Goes through the setters, so the preview follows each step that changes something. If the
// default spacing is below the current subdivisions, the first step is held back from the preview
// until the second brings the pair into range. The sheet stays open, and the defaults still need
// confirming.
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

// Every setter that changes something ends here, so the controls, explanation, confirm button and
// height are brought up to date together.
void GridSettingsSheet::refresh()
{
    const QLocale locale;
    preset_->setCurrentIndex(static_cast<int>(std::find(allGridPresets.begin(), allGridPresets.end(), appearance_.preset) -
                                              allGridPresets.begin()));
    style_->setCurrentIndex(static_cast<int>(std::find(allGridStyles.begin(), allGridStyles.end(), appearance_.style) -
                                             allGridStyles.begin()));
    swatch_->setColor(appearance_.lineColor());
    for (ValueRow* row : {opacity_, spacingRow_, subdivisionsRow_}) row->refresh();

    const bool valid = entriesValid();
    QPalette shade = explanation_->palette();
    if (valid) {
        // Spacing 32 with 5 subdivisions reads as 6.4 pixels.
        const LayoutGrid grid = clampedGrid();
        explanation_->setText(
            tr("A subdivision every %1 pixels.").arg(shortDecimal(double(grid.spacing) / double(grid.subdivisions))));
        shade.setColor(QPalette::WindowText, colors::secondaryText);
    } else {
        // The largest spacing is formatted through the locale because a plain arg() adds no group
        // separators; in US English it reads 4,096.
        explanation_->setText(tr("Use gridlines every %1\u2013%2 pixels and %3\u2013%4 subdivisions, no more than "
                                 "the pixels between gridlines.")
                                  .arg(minSpacing)
                                  .arg(locale.toString(static_cast<qlonglong>(maxSpacing)))
                                  .arg(minSubdivisions)
                                  .arg(maxSubdivisions));
        shade.setColor(QPalette::WindowText, colors::warning);
    }
    explanation_->setPalette(shade);
    refreshConfirmButton();
    // The explanation takes as many lines as it needs; the dialog grows and shrinks with it.
    if (QLayout* column = layout(); column && column->hasHeightForWidth())
        setFixedHeight(column->totalHeightForWidth(width()));
}

// Passes the numbers as stored, without clampedGrid(), so it relies on being called only while
// entriesValid() holds.
void GridSettingsSheet::confirmed() { finishWith(GridSettings{LayoutGrid{spacing_, subdivisions_}, appearance_}); }

void GridSettingsSheet::cancelled() { finishWith(std::nullopt); }

// Reports at most once. The callback is moved to a local and the member cleared before the call,
// so a second finish, such as the destructor's cancel or one made from inside the callback, finds
// it empty and returns.
void GridSettingsSheet::finishWith(std::optional<GridSettings> settings)
{
    if (!finish_) return;
    Finish finish = std::move(finish_);
    finish_ = nullptr;
    finish(std::move(settings));
}

// Parameters are taken by value because the coroutine suspends and references could dangle by the
// time it resumes.
QCoro::Task<std::optional<GridSettings>> runGridSettingsSheet(QPointer<QWidget> window,
                                                              std::shared_ptr<EditorSession> session,
                                                              GridSettings current,
                                                              std::function<void(const GridSettings&)> preview)
{
    // Shared between this coroutine and the sheet's callback, so either may outlive the other. It
    // starts empty, so a sheet that never reports a choice counts as cancelled.
    auto answer = std::make_shared<std::optional<GridSettings>>();
    QPointer<Sheet> sheet = new GridSettingsSheet(
        std::move(session), current, std::move(preview),
        [answer](std::optional<GridSettings> chosen) { *answer = chosen; }, window.data());
    auto presenting = presentSheet(window, sheet);
    co_await presenting;
    // Reads the shared answer rather than the sheet, which may already be deleted at this point.
    std::optional<GridSettings> chosen = *answer;
    co_return chosen;
}

} // namespace lv::ui
