/*
 * Builds the Canvas Size, Image Size and Trim dialogs and runs each as a coroutine that yields the
 * chosen options, or nothing after a cancel. In the two size sheets, handlers write each edit into
 * a draft, form or member, and refresh() then redraws the widgets, scrub limits and confirm button
 * from that state, so the widgets are never the source of truth. Trim has no such state and reads
 * its buttons when asked. Confirming or cancelling calls the sheet's finish callback, which stores
 * the answer that runSheet() hands back once presenting has ended.
 */
#include "ui/document/DocumentSizeSheets.h"

#include "ui/widgets/DialogColorSwatch.h"

#include "paint/PaintState.h"
#include "session/EditorSession.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lv::ui {

namespace {

// Longest side in pixels, used by the image check, the canvas scrub range and the limit texts of
// both size sheets.
constexpr int64_t maxSide = 30'000;
// Tighter than the side limit alone, which would let through 30,000 × 30,000 = 900 million pixels.
// A size of 20,000 × 10,000 sits exactly on the limit and is accepted. resultText() writes this
// limit as a literal 200 megapixels, so the two must change together.
constexpr int64_t maxImagePixels = 200'000'000;
// Typed numbers beyond these are clamped to them, and the sheet then explains the limits.
constexpr double typedLimit = 1e7;

QLabel* secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1").arg(styleColor(colors::secondaryText)));
    label->setWordWrap(true);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

QLabel* titleLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(uiFont(17, QFont::Bold));
    return label;
}

// The range reaches below zero because a relative canvas size is a difference: taking 1000 pixels
// down to 800 is entered as -200. The image sheet shares this spec, and its form ignores zero and
// negative entries.
ValueRowSpec sideSpec(const QString& title)
{
    ValueRowSpec spec;
    spec.title = title;
    spec.low = -typedLimit;
    spec.high = typedLimit;
    spec.decimals = 3;
    spec.slider = false;
    return spec;
}

// The item order matters to the canvas sheet, which turns an index into a unit through
// allCanvasUnits and a unit back into an index with a cast. The image sheet replaces these items
// in refresh() and keeps the unit as item data instead.
QComboBox* unitBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setAccessibleName(QObject::tr("Units"));
    for (const char* name : {"Pixels", "Percent", "Inches", "Centimeters"}) box->addItem(QObject::tr(name));
    return box;
}

// Listed row by row from the top left, the same order in which the grid cells are placed. An
// anchor number indexes this array directly, so 5 is the middle right.
const char* const anchorNames[9] = {"Top left",    "Top center", "Top right",     "Middle left", "Center",
                                    "Middle right", "Bottom left", "Bottom center", "Bottom right"};

// Zero, negatives, NaN and infinity all fail, so a value that passes can be used as a divisor.
bool finitePositive(double v) { return std::isfinite(v) && v > 0; }

} // namespace

// Halves round away from zero, so 2.5 gives 3, while 0.4 gives 0. NaN and huge positive values
// become the largest int64_t, so a result must be checked against the side limit before it is
// multiplied.
int64_t roundedPixels(double value)
{
    // Out-of-range values narrow to a side no check accepts, never to undefined behaviour.
    if (!std::isfinite(value) || std::fabs(value) > 1e15) return value < 0 ? -1 : std::numeric_limits<int64_t>::max();
    return int64_t(std::round(value));
}

int64_t canvasBytes(int64_t width, int64_t height) { return width * height * 4; }

// Divides by 1024 until the value drops below 1024 or the unit is TB. A 1920 × 1080 canvas is
// 8,294,400 bytes, which becomes 8100 KB, then about 7.91 MB, and reads 7.9 MB. One decimal is
// kept below 10 and none from 10 up.
QString memoryText(int64_t bytes)
{
    const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) value /= 1024, ++unit;
    if (unit == 0) return QObject::tr("%1 bytes").arg(bytes);
    return QStringLiteral("%1 %2").arg(QLocale().toString(value, 'f', value < 10 ? 1 : 0), QString::fromLatin1(units[unit]));
}

// ---- Canvas Size ------------------------------------------------------------------------------------

CanvasSizeSheet::CanvasSizeSheet(std::shared_ptr<EditorSession> session, CanvasSizeDraft draft, Finish finish,
                                 QWidget* parent)
    : Sheet(std::move(session), tr("OK"), parent), draft_(draft), finish_(std::move(finish))
{
    setObjectName("canvasSizeSheet");
    setWindowTitle(tr("Canvas Size"));
    // The constructor parameter was moved into the base class and is empty by now, so the session
    // is read through the accessor. The two colours are copied here, so the sheet fills with the
    // foreground and background as they were when it opened.
    const BrushSettings& brush = paintState(this->session()).brushSettings.get();
    foreground_ = {brush.red, brush.green, brush.blue};
    const PaletteColor bg = paintState(this->session()).backgroundColor.get();
    background_ = {bg.red, bg.green, bg.blue};

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    setFixedWidth(450);
    column->addWidget(titleLabel(tr("Canvas Size"), this));
    column->addWidget(new QLabel(
        tr("Current: %1 \u00d7 %2 pixels").arg(draft_.originalWidth).arg(draft_.originalHeight), this));
    column->addWidget(secondary(tr("%1 uncompressed RGBA canvas")
                                    .arg(memoryText(canvasBytes(draft_.originalWidth, draft_.originalHeight))),
                                this));
    column->addWidget(divider(this));

    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(new QLabel(tr("Units"), this));
    units_ = unitBox(this);
    unitRow->addWidget(units_, 1);
    column->addLayout(unitRow);
    // The activated signal comes from the user's choice and not from setCurrentIndex(), so
    // refresh() can set the index without ending up here again.
    connect(units_, &QComboBox::activated, this, [this](int i) { setUnit(allCanvasUnits[size_t(i)]); });

    width_ = new ValueRow(sideSpec(tr("Width")), this);
    height_ = new ValueRow(sideSpec(tr("Height")), this);
    for (ValueRow* row : {width_, height_}) {
        const bool isWidth = row == width_;
        row->setLabelWidth(60);
        // The row asks for its number through read and hands an entry to write, so the draft stays
        // the single holder of the size. isWidth is captured by value because it is a loop local
        // and the callbacks outlive the loop.
        row->bind({.read = [this, isWidth] { return displayed(isWidth); },
                   .write = [this, isWidth](double v) { enter(isWidth, v); }});
        column->addWidget(row);
    }
    relative_ = new QCheckBox(tr("Relative to current dimensions"), this);
    locked_ = new QCheckBox(tr("Lock original aspect ratio"), this);
    connect(relative_, &QCheckBox::toggled, this, [this](bool on) { setRelative(on); });
    connect(locked_, &QCheckBox::toggled, this, [this](bool on) { setLocked(on); });
    column->addWidget(relative_);
    column->addWidget(locked_);
    status_ = new QLabel(this);
    status_->setObjectName("canvasSizeStatus");
    column->addWidget(status_);

    auto* anchorRow = new QHBoxLayout;
    anchorRow->setSpacing(24);
    auto* anchorColumn = new QVBoxLayout;
    anchorColumn->addWidget(new QLabel(tr("Anchor"), this));
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    for (int i = 0; i < 9; ++i) {
        auto* cell = new QToolButton(this);
        cell->setCheckable(true);
        // Auto-exclusion works among buttons with the same parent, so all nine cells must be
        // children of the sheet itself. It also keeps a click on the checked cell from leaving no
        // anchor checked.
        cell->setAutoExclusive(true);
        cell->setFixedSize(25, 25);
        cell->setObjectName(QStringLiteral("anchor%1").arg(i));
        cell->setToolTip(tr(anchorNames[i]));
        cell->setAccessibleName(tr(anchorNames[i]));
        // clicked is used rather than toggled because setChecked() does not emit it, so refresh()
        // can update the cells freely.
        connect(cell, &QToolButton::clicked, this, [this, i] { setAnchor(i); });
        grid->addWidget(cell, i / 3, i % 3);
        cells_[size_t(i)] = cell;
    }
    anchorColumn->addLayout(grid);
    anchorRow->addLayout(anchorColumn);
    auto* anchorText = new QVBoxLayout;
    anchorText->addSpacing(28);
    anchorName_ = new QLabel(this);
    anchorName_->setFont(uiFont(12, QFont::Bold));
    anchorText->addWidget(anchorName_);
    anchorText->addWidget(
        secondary(tr("Keeps this point fixed. Artwork is not scaled; cropped content remains outside the canvas."), this));
    anchorText->addStretch();
    anchorRow->addLayout(anchorText, 1);
    column->addLayout(anchorRow);

    auto* extensionRow = new QHBoxLayout;
    extensionRow->addWidget(new QLabel(tr("Canvas extension"), this));
    extensionBox_ = new QComboBox(this);
    extensionBox_->setAccessibleName(tr("Canvas extension"));
    for (const char* name : {"Transparent", "Foreground", "Background", "Black", "White", "Custom"})
        extensionBox_->addItem(tr(name));
    // The index is cast straight to Extension and refresh() casts it back, so the items above must
    // stay in the order of the enumerators.
    connect(extensionBox_, &QComboBox::activated, this, [this](int i) { setExtension(Extension(i)); });
    extensionRow->addWidget(extensionBox_, 1);
    column->addLayout(extensionRow);
    // Only while "Custom" is chosen: the colour it fills with.
    customRow_ = new QWidget(this);
    auto* customLayout = new QHBoxLayout(customRow_);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->setSpacing(8);
    customLayout->addWidget(new QLabel(tr("Extension color"), customRow_));
    customSwatch_ = new DialogColorSwatch(sharedSession(), "Extension Color", tr("Color for the added canvas"), customRow_);
    customSwatch_->setObjectName("extensionColorSwatch");
    customSwatch_->setColor(customColor_);
    customSwatch_->onColorChange = [this](const PaletteColor& c) { setCustomColor(c); };
    customLayout->addWidget(customSwatch_);
    customLayout->addStretch(1);
    column->addWidget(customRow_);
    column->addWidget(buttonBox());
    // This has to come last, because refresh() touches nearly every widget created above,
    // including the rows, the cells and the custom colour row.
    refresh();
}

// Called in this destructor's body, while finish_ and the cancelled() override still exist. In the
// base destructor both would already be gone.
CanvasSizeSheet::~CanvasSizeSheet() { cancelIfOpen(); }

// Converts a pixel size to the number shown in the current unit, first subtracting the original
// side in relative mode. With an original of 1000, a size of 1500 reads 150 percent, or 50 percent
// when relative. At 300 pixels per inch, 600 pixels read 2 inches or 5.08 centimeters.
double CanvasSizeSheet::shown(bool isWidth, double pixels) const
{
    const double original = double(isWidth ? draft_.originalWidth : draft_.originalHeight);
    const double d = pixels - (draft_.relative ? original : 0);
    switch (draft_.unit) {
    case CanvasUnit::pixels: return d;
    case CanvasUnit::percent: return d / original * 100;
    case CanvasUnit::inches: return d / draft_.resolution;
    case CanvasUnit::centimeters: return d / draft_.resolution * 2.54;
    }
    return d;
}

double CanvasSizeSheet::displayed(bool isWidth) const { return shown(isWidth, isWidth ? draft_.width : draft_.height); }

// Gives the label's scrubbing a sensitivity of one pixel expressed in the current unit, and limits
// passed through shown(), so they follow the unit and the relative mode just as the displayed
// number does.
ScrubRule CanvasSizeSheet::scrubRule(bool isWidth) const
{
    const double o = double(isWidth ? draft_.originalWidth : draft_.originalHeight);
    const double q = double(isWidth ? draft_.originalHeight : draft_.originalWidth);
    const double r = draft_.resolution;
    double pixel = 1;
    switch (draft_.unit) {
    case CanvasUnit::pixels: pixel = 1; break;
    case CanvasUnit::percent: pixel = 100 / o; break;
    case CanvasUnit::inches: pixel = 1 / r; break;
    case CanvasUnit::centimeters: pixel = 2.54 / r; break;
    }
    const double side = double(maxSide);
    // With the ratio locked, the limits must also keep the other side within 1 to 30,000. For a
    // 4000 × 2000 original, the width may not go below 2, where the height reaches 1, and the
    // height may not go above 15,000, where the width reaches 30,000.
    const double lower = draft_.locked ? std::max(o / q, 1.0) : 1.0;
    const double upper = draft_.locked ? std::min(o * side / q, side) : side;
    ScrubRule rule{pixel, shown(isWidth, lower), shown(isWidth, upper), 1};
    // A unit that cannot be worked out (no resolution) leaves the label still.
    if (!std::isfinite(rule.sensitivity) || !std::isfinite(rule.low) || !std::isfinite(rule.high)) return {0, 0, 0, 0};
    return rule;
}

void CanvasSizeSheet::setCustomColor(const PaletteColor& color)
{
    customColor_ = color;
    customSwatch_->setColor(color);
    refresh();
}

// Values other than NaN and infinity go into the draft even when the size they give is not
// allowed. The status line then shows the limits, so the user can correct the number instead of
// losing it.
void CanvasSizeSheet::enter(bool isWidth, double value)
{
    if (!std::isfinite(value)) return;
    draft_.setDimension(isWidth, value);
    refresh();
}

// anchor_ indexes anchorNames in refresh(), so numbers outside 0 to 8 are dropped here.
void CanvasSizeSheet::setAnchor(int anchor)
{
    if (anchor < 0 || anchor > 8) return;
    anchor_ = anchor;
    refresh();
}

void CanvasSizeSheet::setUnit(CanvasUnit unit)
{
    draft_.unit = unit;
    refresh();
}

// Changes how the size is read and entered, not the size itself: a width of 1500 over an original
// of 1000 goes from showing 1500 to showing 500.
void CanvasSizeSheet::setRelative(bool on)
{
    draft_.relative = on;
    refresh();
}

void CanvasSizeSheet::setLocked(bool on)
{
    // The flag is set before the width is entered again, so setDimension() already works on a
    // locked draft. The width is passed as displayed(), in the same unit and relative mode as a
    // typed entry. Unlocking leaves both sides as they are.
    draft_.locked = on;
    // The height follows the width in the original ratio at once.
    if (on) draft_.setDimension(true, displayed(true));
    refresh();
}

void CanvasSizeSheet::setExtension(Extension extension)
{
    extension_ = extension;
    refresh();
}

QString CanvasSizeSheet::statusText() const
{
    if (!draft_.isValid())
        return tr("Final dimensions must be 1\u2013%1 pixels per side.").arg(QLocale().toString(qlonglong(maxSide)));
    const int64_t w = roundedPixels(draft_.width), h = roundedPixels(draft_.height);
    return tr("New: %1 \u00d7 %2 pixels \u00b7 %3 uncompressed").arg(w).arg(h).arg(memoryText(canvasBytes(w, h)));
}

// An invalid draft gives the same empty result as a cancel, so no size outside the limits can
// leave the sheet. A transparent extension is expressed by leaving fill unset.
std::optional<CanvasSizeOptions> CanvasSizeSheet::options() const
{
    if (!draft_.isValid()) return std::nullopt;
    CanvasSizeOptions out;
    out.width = roundedPixels(draft_.width);
    out.height = roundedPixels(draft_.height);
    out.anchor = anchor_;
    switch (extension_) {
    case Extension::transparent: break;
    case Extension::foreground: out.fill = foreground_; break;
    case Extension::background: out.fill = background_; break;
    case Extension::black: out.fill = CanvasExtensionColor{0, 0, 0}; break;
    case Extension::white: out.fill = CanvasExtensionColor{1, 1, 1}; break;
    // Finiteness is tested first because std::clamp lets NaN through. A colour with a channel that
    // is not finite leaves fill unset, the same result as a transparent extension.
    case Extension::custom:
        if (std::isfinite(customColor_.red) && std::isfinite(customColor_.green) && std::isfinite(customColor_.blue))
            out.fill = CanvasExtensionColor{std::clamp(customColor_.red, 0.0, 1.0), std::clamp(customColor_.green, 0.0, 1.0),
                                            std::clamp(customColor_.blue, 0.0, 1.0)};
        break;
    }
    return out;
}

void CanvasSizeSheet::refresh()
{
    units_->setCurrentIndex(int(draft_.unit));
    {
        // setChecked() emits toggled when the state changes, which would call setRelative() or
        // setLocked() and from there enter refresh() again. The combo boxes need no blocker, as
        // their handlers listen to activated.
        const QSignalBlocker a(relative_), b(locked_);
        relative_->setChecked(draft_.relative);
        locked_->setChecked(draft_.locked);
    }
    width_->refresh();
    height_->refresh();
    width_->setScrubRule(scrubRule(true));
    height_->setScrubRule(scrubRule(false));
    const bool valid = draft_.isValid();
    status_->setText(statusText());
    status_->setStyleSheet(QStringLiteral("color: %1").arg(styleColor(valid ? colors::secondaryText : colors::warning)));
    for (int i = 0; i < 9; ++i) {
        QToolButton* cell = cells_[size_t(i)];
        // Qt ignores a request to uncheck the checked button of an auto-exclusive set, so it is
        // checking the new anchor that clears the old one. The text and description carry no such
        // rule and are set on every cell.
        cell->setChecked(i == anchor_);
        cell->setText(i == anchor_ ? QStringLiteral("\u25cf") : QStringLiteral("\u25cb"));
        cell->setAccessibleDescription(i == anchor_ ? tr("Selected") : QString());
    }
    anchorName_->setText(tr(anchorNames[anchor_]));
    extensionBox_->setCurrentIndex(int(extension_));
    customRow_->setVisible(extension_ == Extension::custom);
    refreshConfirmButton();
}

void CanvasSizeSheet::confirmed()
{
    if (finish_) finish_(options());
}

// An empty answer means cancelled, and it is what the awaiting caller receives.
void CanvasSizeSheet::cancelled()
{
    if (finish_) finish_(std::nullopt);
}

// ---- Image Size -------------------------------------------------------------------------------------

ImageSizeForm ImageSizeForm::of(int64_t width, int64_t height, double resolution)
{
    ImageSizeForm form;
    form.documentWidth = width;
    form.documentHeight = height;
    form.width = double(width);
    form.height = double(height);
    // lastResolution is the base that setResolution() scales from, so it has to start at the
    // document's own resolution for the first change to come out right.
    form.resolution = form.lastResolution = resolution;
    return form;
}

// Pixels and percent never need the resolution, while inches and centimeters divide or multiply by
// it. scrubRule() and enter() ask this first, and the sheet disables the side rows when it is
// false.
bool ImageSizeForm::canConvert() const
{
    return (unit != Unit::inches && unit != Unit::centimeters) || finitePositive(resolution);
}

// Percent is measured against the document's size, not the last entry: a width of 2000 in a
// document 4000 wide reads 50. Print units assume a usable resolution, which canConvert() tests.
double ImageSizeForm::displayed(bool isWidth) const
{
    const double p = isWidth ? width : height;
    switch (unit) {
    case Unit::pixels: return p;
    case Unit::percent: return p / double(isWidth ? documentWidth : documentHeight) * 100;
    case Unit::inches: return p / resolution;
    case Unit::centimeters: return p / resolution * 2.54;
    }
    return p;
}

// When resampling, scrubbing changes the pixel size, one pixel at a time in the current unit.
// Without it the pixels are fixed and scrubbing changes the print size, which really sets the
// resolution, so the limits come from the resolution range instead.
ScrubRule ImageSizeForm::scrubRule(bool isWidth) const
{
    if (!canConvert()) return {0, 0, 0, 1};
    const double p = isWidth ? width : height, s = isWidth ? height : width;
    const double r = resolution, D = double(isWidth ? documentWidth : documentHeight);
    auto shownInUnit = [&](double pixels) {
        switch (unit) {
        case Unit::pixels: return pixels;
        case Unit::percent: return pixels / D * 100;
        case Unit::inches: return pixels / r;
        case Unit::centimeters: return pixels / r * 2.54;
        }
        return pixels;
    };
    ScrubRule rule;
    rule.step = 1;
    if (resample) {
        constexpr double side = 30000, area = 100'000'000;
        rule.sensitivity = shownInUnit(1);
        // With the ratio locked, this side must stay large enough for the other to keep at least
        // one pixel: at 4000 × 2000 the width stops at 2.
        const double lower = locked ? std::max(p / s, 1.0) : 1.0;
        const double sideLimit = locked ? std::min(p * side / s, side) : side;
        const double areaLimit = locked ? std::sqrt(p * area / s) : area / s;
        rule.low = shownInUnit(lower);
        // The outer max keeps the range from turning upside down when the upper limit falls below
        // the lower one.
        rule.high = shownInUnit(std::max(lower, std::min(sideLimit, areaLimit)));
    } else {
        // Both steps are a hundredth of an inch, since 0.0254 cm is 0.01 inch. The upper limit is
        // the print size at 1 pixel per inch and the lower one that at 9600: 3000 pixels give 3000
        // inches down to 0.3125.
        rule.sensitivity = unit == Unit::centimeters ? 0.0254 : 0.01;
        rule.high = unit == Unit::centimeters ? p * 2.54 : p;
        rule.low = rule.high / 9600;
    }
    if (!std::isfinite(rule.sensitivity) || !std::isfinite(rule.low) || !std::isfinite(rule.high)) return {0, 0, 0, 1};
    return rule;
}

// When resampling, the entry becomes a pixel size; otherwise it is a print size that the fixed
// pixels must fill, and so it sets the resolution. Entries that are not positive and finite, or
// that need a missing resolution, change nothing.
void ImageSizeForm::enter(bool isWidth, double v)
{
    if (!finitePositive(v) || !canConvert()) return;
    double& side = isWidth ? width : height;
    double& other = isWidth ? height : width;
    if (resample) {
        double pixels = v;
        switch (unit) {
        case Unit::pixels: break;
        case Unit::percent: pixels = v / 100 * double(isWidth ? documentWidth : documentHeight); break;
        case Unit::inches: pixels = v * resolution; break;
        case Unit::centimeters: pixels = v / 2.54 * resolution; break;
        }
        // The other side must be scaled before this side is overwritten, because the ratio comes
        // from the old value. Entering 2000 for the width of 4000 × 3000 gives 3000 × 2000 / 4000
        // = 1500. A zero side has no ratio and leaves the other alone.
        if (locked && side != 0) other = other * pixels / side;
        side = pixels;
        return;
    }
    // 3000 pixels entered as 10 inches give 300 pixels per inch, and so does 25.4 centimeters.
    // resample is false here, so setResolution() leaves the pixel sides untouched.
    if (unit == Unit::inches) setResolution(side / v);
    else if (unit == Unit::centimeters) setResolution(side / v * 2.54);
}

// Values outside 1 to 9600 are stored as long as they are positive and finite; isValid() is what
// rejects them.
void ImageSizeForm::setResolution(double n)
{
    if (!finitePositive(n)) return;
    resolution = n;
    // In a print unit with resampling on, the print size is held and the pixels follow the
    // resolution. Going from 300 to 150 turns 3000 pixels into 1500, still 10 inches. In pixels or
    // percent the pixel size stays and the print size changes.
    if (resample && (unit == Unit::inches || unit == Unit::centimeters) && finitePositive(lastResolution)) {
        width *= n / lastResolution;
        height *= n / lastResolution;
    }
    // Updated even when nothing was scaled, so that the next change is measured from this
    // resolution and not from an older one.
    lastResolution = n;
}

// Turning resampling off promises unchanged pixels, so the document's size comes back, the ratio
// is locked and a pixel or percent unit gives way to inches. Turning it on again keeps the lock
// and unit as they then stand.
void ImageSizeForm::setResample(bool on)
{
    resample = on;
    if (on) return;
    width = double(documentWidth);
    height = double(documentHeight);
    locked = true;
    if (unit == Unit::pixels || unit == Unit::percent) unit = Unit::inches;
}

bool ImageSizeForm::isValid() const
{
    // NaN compares false with everything and would slip through the range test on the resolution,
    // so it is ruled out first.
    if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(resolution)) return false;
    if (resolution < 1 || resolution > 9600) return false;
    // The sides first: only sides within 1...30000 are multiplied, in 64 bits.
    const int64_t w = roundedPixels(width), h = roundedPixels(height);
    if (w < 1 || w > maxSide || h < 1 || h > maxSide) return false;
    // Without resampling no new pixels are made, so the area limit is not applied, though the side
    // limits above still are.
    return !resample || w * h <= maxImagePixels;
}

// Performs no checks of its own, so isValid() must hold before the result is used.
ImageSizeOptions ImageSizeForm::options() const
{
    return {roundedPixels(width), roundedPixels(height), resolution, sampling};
}

ImageSizeSheet::ImageSizeSheet(std::shared_ptr<EditorSession> session, ImageSizeForm form, Finish finish,
                               QWidget* parent)
    : Sheet(std::move(session), tr("Resize"), parent), form_(form), finish_(std::move(finish))
{
    setObjectName("imageSizeSheet");
    setWindowTitle(tr("Image Size"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    setFixedWidth(430);
    column->addWidget(titleLabel(tr("Image Size"), this));
    column->addWidget(
        secondary(tr("Current: %1 \u00d7 %2 pixels").arg(form_.documentWidth).arg(form_.documentHeight), this));
    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(new QLabel(tr("Units"), this));
    units_ = unitBox(this);
    unitRow->addWidget(units_, 1);
    column->addLayout(unitRow);
    // The unit comes from the item's data because its index shifts: Inches is item 2 with
    // resampling on and item 0 with it off.
    connect(units_, &QComboBox::activated, this, [this](int) {
        setUnit(ImageSizeForm::Unit(units_->currentData().toInt()));
    });
    width_ = new ValueRow(sideSpec(tr("Width")), this);
    height_ = new ValueRow(sideSpec(tr("Height")), this);
    for (ValueRow* row : {width_, height_}) {
        const bool isWidth = row == width_;
        row->setLabelWidth(75);
        row->bind({.read = [this, isWidth] { return form_.displayed(isWidth); },
                   .write = [this, isWidth](double v) {
                       // An entry can alter more than its own row, such as the other side through
                       // the lock or the resolution without resampling, so the whole sheet is
                       // refreshed.
                       form_.enter(isWidth, v);
                       changed();
                   }});
        column->addWidget(row);
    }
    locked_ = new QCheckBox(tr("Lock aspect ratio"), this);
    connect(locked_, &QCheckBox::toggled, this, [this](bool on) {
        form_.locked = on;
        changed();
    });
    column->addWidget(locked_);
    ValueRowSpec resolutionSpec;
    resolutionSpec.title = tr("Resolution");
    resolutionSpec.low = 1;
    resolutionSpec.high = 9600;
    resolutionSpec.decimals = 3;
    resolutionSpec.slider = false;
    resolutionSpec.scrubStep = 1;
    resolutionSpec.unit = tr("pixels/inch");
    resolution_ = new ValueRow(resolutionSpec, this);
    resolution_->setLabelWidth(75);
    resolution_->bind({.read = [this] { return form_.resolution; },
                       .write = [this](double v) {
                           form_.setResolution(v);
                           changed();
                       }});
    column->addWidget(resolution_);
    resample_ = new QCheckBox(tr("Resample"), this);
    connect(resample_, &QCheckBox::toggled, this, [this](bool on) {
        form_.setResample(on);
        changed();
    });
    column->addWidget(resample_);
    auto* samplingRow = new QHBoxLayout;
    samplingRow->addWidget(new QLabel(tr("Sampling"), this));
    sampling_ = new QComboBox(this);
    sampling_->setAccessibleName(tr("Sampling"));
    for (const char* name : {"Nearest", "Smooth", "High quality"}) sampling_->addItem(tr(name));
    connect(sampling_, &QComboBox::activated, this, [this](int i) {
        // The index is cast to LayerSampling and back in refresh(), so the items must stay in the
        // order of the enumerators.
        form_.sampling = LayerSampling(i);
        changed();
    });
    samplingRow->addWidget(sampling_, 1);
    column->addLayout(samplingRow);
    note_ = secondary({}, this);
    column->addWidget(note_);
    result_ = new QLabel(this);
    result_->setObjectName("imageSizeResult");
    column->addWidget(result_);
    column->addWidget(buttonBox());
    refresh();
}

ImageSizeSheet::~ImageSizeSheet() { cancelIfOpen(); }

void ImageSizeSheet::setUnit(ImageSizeForm::Unit unit)
{
    form_.unit = unit;
    changed();
}

void ImageSizeSheet::changed() { refresh(); }

QString ImageSizeSheet::resultText() const
{
    if (!form_.isValid())
        return tr("Use 1\u2013%1 pixels per side, up to %2 megapixels, and 1\u20139,600 pixels/inch.")
            .arg(QLocale().toString(qlonglong(maxSide)))
            .arg(200);
    return tr("Result: %1 \u00d7 %2 pixels").arg(roundedPixels(form_.width)).arg(roundedPixels(form_.height));
}

void ImageSizeSheet::refresh()
{
    {
        // Without these blockers, setChecked() would run the toggled handlers, which write the
        // form and refresh again in the middle of this update. The boxes are released at the end
        // of the block, before the rows are redrawn.
        const QSignalBlocker a(units_), b(locked_), c(resample_), d(sampling_);
        units_->clear();
        const std::pair<const char*, ImageSizeForm::Unit> all[] = {{"Pixels", ImageSizeForm::Unit::pixels},
                                                                   {"Percent", ImageSizeForm::Unit::percent},
                                                                   {"Inches", ImageSizeForm::Unit::inches},
                                                                   {"Centimeters", ImageSizeForm::Unit::centimeters}};
        // The unit list is rebuilt on each refresh because it depends on resample. The form's unit
        // is always found in it after setResample(false), which has already moved pixels and
        // percent to inches.
        for (const auto& [name, unit] : all) {
            // Without resampling only print sizes can be entered.
            if (!form_.resample && (unit == ImageSizeForm::Unit::pixels || unit == ImageSizeForm::Unit::percent))
                continue;
            units_->addItem(tr(name), int(unit));
            if (unit == form_.unit) units_->setCurrentIndex(units_->count() - 1);
        }
        locked_->setChecked(form_.locked);
        // Without resampling both sides keep the document's pixels, so there is no ratio left to
        // unlock.
        locked_->setEnabled(form_.resample);
        resample_->setChecked(form_.resample);
        sampling_->setCurrentIndex(int(form_.sampling));
        sampling_->setVisible(form_.resample);
    }
    width_->refresh();
    height_->refresh();
    resolution_->refresh();
    width_->setScrubRule(form_.scrubRule(true));
    height_->setScrubRule(form_.scrubRule(false));
    // In a print unit without a usable resolution the sides cannot be worked out, so their rows
    // are disabled. The resolution row stays enabled, and entering a positive value there brings
    // them back.
    const bool convertible = form_.canConvert();
    width_->setEnabled(convertible);
    height_->setEnabled(convertible);
    note_->setText(form_.resample
                       ? tr("Resizes layer pixels and applies existing transforms. Undo restores the originals.")
                       : tr("Only print dimensions and resolution change. Pixels stay unchanged."));
    result_->setText(resultText());
    result_->setStyleSheet(
        QStringLiteral("color: %1").arg(styleColor(form_.isValid() ? colors::secondaryText : colors::warning)));
    refreshConfirmButton();
}

void ImageSizeSheet::confirmed()
{
    if (finish_) finish_(form_.options());
}

void ImageSizeSheet::cancelled()
{
    if (finish_) finish_(std::nullopt);
}

// ---- Trim ---------------------------------------------------------------------------------------------

TrimSheet::TrimSheet(std::shared_ptr<EditorSession> session, Finish finish, QWidget* parent)
    : Sheet(std::move(session), tr("OK"), parent), finish_(std::move(finish))
{
    setObjectName("trimSheet");
    setWindowTitle(tr("Trim"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    setFixedWidth(320);
    column->addWidget(titleLabel(tr("Trim"), this));
    auto* basedOn = new QLabel(tr("Based On"), this);
    basedOn->setFont(uiFont(13, QFont::DemiBold));
    column->addWidget(basedOn);
    auto* group = new QButtonGroup(this);
    for (size_t i = 0; i < allTrimBases.size(); ++i) {
        const std::string_view name = rawValue(allTrimBases[i]);
        // A string_view need not end in a null character, but tr() takes a C string. The temporary
        // std::string supplies one and lives until the button has been constructed.
        auto* button = new QRadioButton(tr(std::string(name).c_str()), this);
        button->setChecked(i == 0);
        group->addButton(button);
        column->addWidget(button);
        bases_[i] = button;
    }
    column->addWidget(divider(this));
    auto* trimAway = new QLabel(tr("Trim Away"), this);
    trimAway->setFont(uiFont(13, QFont::DemiBold));
    column->addWidget(trimAway);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(8);
    top_ = new QCheckBox(tr("Top"), this);
    bottom_ = new QCheckBox(tr("Bottom"), this);
    left_ = new QCheckBox(tr("Left"), this);
    right_ = new QCheckBox(tr("Right"), this);
    int i = 0;
    for (QCheckBox* side : {top_, bottom_, left_, right_}) {
        // Checked before the signal is connected, so the starting state does not call
        // refreshConfirmButton() while the sheet is still being built.
        side->setChecked(true);
        connect(side, &QCheckBox::toggled, this, [this] { refreshConfirmButton(); });
        grid->addWidget(side, i / 2, i % 2);
        ++i;
    }
    column->addLayout(grid);
    column->addWidget(divider(this));
    column->addWidget(buttonBox());
    refreshConfirmButton();
}

TrimSheet::~TrimSheet() { cancelIfOpen(); }

// The button group is exclusive and starts with its first button checked, so the loop finds
// exactly one basis.
TrimOptions TrimSheet::options() const
{
    TrimOptions out;
    for (size_t i = 0; i < bases_.size(); ++i)
        if (bases_[i]->isChecked()) out.basedOn = allTrimBases[i];
    out.top = top_->isChecked();
    out.bottom = bottom_->isChecked();
    out.left = left_->isChecked();
    out.right = right_->isChecked();
    out.tolerance = 0;
    return out;
}

// With no side ticked there would be nothing to trim, so at least one is needed. Every toggle of a
// side refreshes the confirm button for this reason.
bool TrimSheet::canConfirm() const
{
    return top_->isChecked() || bottom_->isChecked() || left_->isChecked() || right_->isChecked();
}

void TrimSheet::confirmed()
{
    if (finish_) finish_(options());
}

void TrimSheet::cancelled()
{
    if (finish_) finish_(std::nullopt);
}

// ---- Running them -------------------------------------------------------------------------------------

namespace {
// Shared runner for the three sheets: make receives the finish callback and returns the new sheet.
// It has to be called before the first co_await, because the callers' lambdas refer to parameters
// that are gone once those functions return. QCoro starts a task at once, so this holds.
template <class Answer, class Make>
QCoro::Task<std::optional<Answer>> runSheet(QPointer<QWidget> window, Make make)
{
    // Starts empty, so a sheet that ends without calling finish counts as cancelled. The callback
    // shares ownership of the answer, so it can still write to it if the sheet outlives this
    // coroutine.
    auto answer = std::make_shared<std::optional<Answer>>();
    QPointer<Sheet> sheet = make([answer](std::optional<Answer> chosen) { *answer = chosen; });
    auto presenting = presentSheet(window, sheet);
    co_await presenting;
    std::optional<Answer> chosen = *answer;
    co_return chosen;
}
} // namespace

// Not a coroutine itself: it passes on the task from runSheet(). The lambda moves the session out,
// so it may run just once. If the window is already gone, data() is null and the sheet gets no
// parent.
QCoro::Task<std::optional<CanvasSizeOptions>> runCanvasSizeSheet(QPointer<QWidget> window,
                                                                 std::shared_ptr<EditorSession> session,
                                                                 CanvasSizeDraft draft)
{
    return runSheet<CanvasSizeOptions>(window, [&](CanvasSizeSheet::Finish finish) {
        return new CanvasSizeSheet(std::move(session), draft, std::move(finish), window.data());
    });
}

QCoro::Task<std::optional<ImageSizeOptions>> runImageSizeSheet(QPointer<QWidget> window,
                                                               std::shared_ptr<EditorSession> session,
                                                               ImageSizeForm form)
{
    return runSheet<ImageSizeOptions>(window, [&](ImageSizeSheet::Finish finish) {
        return new ImageSizeSheet(std::move(session), form, std::move(finish), window.data());
    });
}

QCoro::Task<std::optional<TrimOptions>> runTrimSheet(QPointer<QWidget> window, std::shared_ptr<EditorSession> session)
{
    return runSheet<TrimOptions>(window, [&](TrimSheet::Finish finish) {
        return new TrimSheet(std::move(session), std::move(finish), window.data());
    });
}

} // namespace lv::ui
