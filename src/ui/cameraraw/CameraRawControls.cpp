#include "ui/cameraraw/CameraRawControls.h"

#include "cameraraw/CameraRawCurves.h"

#include "filters/CameraRawHosting.h"
#include "filters/FilterCommands.h"
#include "filters/FilterState.h"
#include "paint/PaintState.h"
#include "session/EditorSession.h"
#include "ui/cameraraw/CameraRawScopeView.h"
#include "ui/widgets/FilterGroupMakers.h"
#include "ui/widgets/Symbols.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QConicalGradient>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainterPath>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <functional>

namespace lv::ui {

namespace {

constexpr std::array<CameraRawSection, cameraRawSectionCount> allSections = {
    CameraRawSection::light,   CameraRawSection::color,      CameraRawSection::colorGrading, CameraRawSection::effects,
    CameraRawSection::curve,   CameraRawSection::colorMixer, CameraRawSection::detail,       CameraRawSection::optics,
    CameraRawSection::geometry, CameraRawSection::calibration,
};

bool nonZero(double v) { return !(v == 0); } // a NaN counts

// Halves away from zero, at the row's scale (none: as it is).
double roundedAt(double value, double scale) { return scale > 0 ? std::round(value * scale) / scale : value; }

using Field = std::function<double&(CameraRawSettings&)>;

// What every row of a table shares: what its writes do to the Alt displays,
// whether the label's double-click resets, and (when set) one rounding for all.
struct RowStyle {
    CameraRawAltDisplay alt = CameraRawAltDisplay::clipping;
    bool labelResets = true;
    std::optional<double> rounding = std::nullopt;
};

// One row of a section's table: the label, the double it edits inside the
// part of the settings the table is over, its range, reset value and help.
template <class Part>
struct RowEntry {
    const char* label;
    double Part::*field;
    double low, high, reset;
    QString help;
    CameraRawSliderTrack track = {};
    std::optional<CameraRawClipping> clipping = std::nullopt;
    double rounding = 1;
    int digits = 0;
    double sensitivity = 1;
};

CameraRawRowSpec styledRow(const QString& label, Field field, double low, double high, double reset, const QString& help,
                           const RowStyle& style)
{
    CameraRawRowSpec spec{label, std::move(field), low, high, reset, help};
    spec.alt = style.alt;
    spec.labelResets = style.labelResets;
    if (style.rounding) spec.rounding = *style.rounding;
    return spec;
}

// The rows of a table over the part of the settings `part` picks out.
template <class Part>
std::vector<CameraRawRowSpec> rowTable(Part& (*part)(CameraRawSettings&), std::initializer_list<RowEntry<Part>> entries,
                                       const RowStyle& style = {})
{
    std::vector<CameraRawRowSpec> specs;
    for (const RowEntry<Part>& e : entries) {
        const auto field = e.field;
        CameraRawRowSpec spec = styledRow(
            QString::fromUtf8(e.label), [part, field](CameraRawSettings& s) -> double& { return part(s).*field; }, e.low,
            e.high, e.reset, e.help, RowStyle{style.alt, style.labelResets, std::nullopt});
        spec.track = e.track;
        spec.clipping = e.clipping;
        spec.rounding = style.rounding ? *style.rounding : e.rounding;
        spec.digits = e.digits;
        spec.sensitivity = e.sensitivity;
        specs.push_back(std::move(spec));
    }
    return specs;
}

// The parts of the settings the tables are over.
CameraRawSettings& whole(CameraRawSettings& s) { return s; }
CameraRawDetailSettings& detailPart(CameraRawSettings& s) { return s.detail; }
CameraRawOpticsSettings& opticsPart(CameraRawSettings& s) { return s.optics; }
CameraRawGeometrySettings& geometryPart(CameraRawSettings& s) { return s.geometry; }
CameraRawCurveSettings& curvePart(CameraRawSettings& s) { return s.curve; }
CameraRawCalibrationSettings& calibrationPart(CameraRawSettings& s) { return s.calibration; }

} // namespace

QString cameraRawSectionTitle(CameraRawSection section)
{
    switch (section) {
    case CameraRawSection::light: return QStringLiteral("Light");
    case CameraRawSection::color: return QStringLiteral("Color");
    case CameraRawSection::colorGrading: return QStringLiteral("Color Grading");
    case CameraRawSection::effects: return QStringLiteral("Effects");
    case CameraRawSection::curve: return QStringLiteral("Curve");
    case CameraRawSection::colorMixer: return QStringLiteral("Color Mixer");
    case CameraRawSection::detail: return QStringLiteral("Detail");
    case CameraRawSection::optics: return QStringLiteral("Optics");
    case CameraRawSection::geometry: return QStringLiteral("Geometry");
    case CameraRawSection::calibration: return QStringLiteral("Calibration");
    }
    return {};
}

bool isCameraRawSectionActive(CameraRawSection section, const CameraRawSettings& s)
{
    const auto any = [](std::initializer_list<double> values) {
        for (double v : values)
            if (nonZero(v)) return true;
        return false;
    };
    switch (section) {
    case CameraRawSection::light: return any({s.exposure, s.contrast, s.highlights, s.shadows, s.whites, s.blacks});
    case CameraRawSection::color: return any({s.temperature, s.tint, s.vibrance, s.saturation});
    case CameraRawSection::colorGrading: return s.grading.isActive();
    case CameraRawSection::effects:
        return any({s.texture, s.clarity, s.dehaze, s.glow, s.vignetteAmount, s.grainAmount});
    case CameraRawSection::curve: return s.curve.isActive();
    case CameraRawSection::colorMixer: return s.mixer.isActive();
    case CameraRawSection::detail: return any({s.detail.sharpenAmount, s.detail.noiseLuminance, s.detail.noiseColor});
    case CameraRawSection::optics: {
        const auto& o = s.optics;
        return o.removeChromaticAberration || o.enableLensProfile ||
               any({o.distortion, o.purpleAmount, o.greenAmount, o.vignetteAmount});
    }
    case CameraRawSection::geometry: {
        const auto& g = s.geometry;
        return any({g.vertical, g.horizontal, g.rotate, g.aspect, g.scale, g.offsetX, g.offsetY}) ||
               g.hasGuidedUpright();
    }
    case CameraRawSection::calibration: {
        const auto& c = s.calibration;
        return any({c.shadowTint, c.redHue, c.redSaturation, c.greenHue, c.greenSaturation, c.blueHue,
                    c.blueSaturation});
    }
    }
    return false;
}

bool FilterEdit::*cameraRawSectionFlag(CameraRawSection section)
{
    switch (section) {
    case CameraRawSection::light: return &FilterEdit::showsCameraRawLight;
    case CameraRawSection::color: return &FilterEdit::showsCameraRawColor;
    case CameraRawSection::colorGrading: return &FilterEdit::showsCameraRawGrading;
    case CameraRawSection::effects: return &FilterEdit::showsCameraRawEffects;
    case CameraRawSection::curve: return &FilterEdit::showsCameraRawCurve;
    case CameraRawSection::colorMixer: return &FilterEdit::showsCameraRawMixer;
    case CameraRawSection::detail: return &FilterEdit::showsCameraRawDetail;
    case CameraRawSection::optics: return &FilterEdit::showsCameraRawOptics;
    case CameraRawSection::geometry: return &FilterEdit::showsCameraRawGeometry;
    case CameraRawSection::calibration: return &FilterEdit::showsCameraRawCalibration;
    }
    return &FilterEdit::showsCameraRawLight;
}

std::pair<double, double> gradeWheelColorAt(double x, double y, double side)
{
    const double c = 0.5 * side;
    const double travel = 0.5 * side - 6;
    double hue = std::atan2(c - y, x - c) * 180 / M_PI;
    if (hue < 0) hue += 360;
    const double saturation = travel > 0 ? std::min(std::hypot(x - c, c - y) / travel * 100, 100.0) : 0;
    return {hue, saturation};
}

// A colour wheel: the hue around it (red to the right, counterclockwise), the
// saturation outward; a press or drag inside the circle sets both, a
// double-click resets them.
class GradeWheel final : public QWidget {
    Q_OBJECT
public:
    GradeWheel(std::function<void(double, double)> set, std::function<void()> reset, QWidget* parent)
        : QWidget(parent), set_(std::move(set)), reset_(std::move(reset))
    {
        setFixedSize(86, 86);
        setToolTip(tr("Drag to set hue and saturation. Double-click to reset this wheel."));
    }
    void showColor(double hue, double saturation)
    {
        hue_ = hue;
        saturation_ = saturation;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double d = std::min(width(), height());
        const QPointF centre(d / 2, d / 2);
        QConicalGradient hues(centre, 0);
        for (int i = 0; i <= 12; ++i) hues.setColorAt(i / 12.0, QColor::fromHsvF((i % 12) * 30 / 360.0, 1, 1));
        p.setOpacity(0.85);
        p.setPen(Qt::NoPen);
        p.setBrush(hues);
        p.drawEllipse(QRectF(0, 0, d, d).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setOpacity(1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(whiteAlpha(0.8), 1));
        p.drawEllipse(QRectF(0, 0, d, d).adjusted(0.5, 0.5, -0.5, -0.5));
        const double a = hue_ * M_PI / 180;
        const double r = saturation_ / 100 * (0.5 * d - 6);
        p.setPen(Qt::NoPen);
        p.setBrush(colors::handle);
        p.drawEllipse(centre + QPointF(std::cos(a) * r, -std::sin(a) * r), 5, 5);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const double d = std::min(width(), height());
        const QPointF at = event->position();
        if (std::hypot(at.x() - d / 2, at.y() - d / 2) > d / 2) return event->ignore(); // only the circle
        dragging_ = true;
        moveTo(at);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (dragging_) moveTo(event->position());
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        dragging_ = false;
        reset_();
    }

private:
    void moveTo(QPointF at)
    {
        const auto [hue, saturation] = gradeWheelColorAt(at.x(), at.y(), std::min(width(), height()));
        set_(hue, saturation);
    }
    std::function<void(double, double)> set_;
    std::function<void()> reset_;
    double hue_ = 0, saturation_ = 0;
    bool dragging_ = false;
};

// ---- CameraRawSliderRow ----------------------------------------------------------------------------

CameraRawSliderRow::CameraRawSliderRow(CameraRawRowSpec spec, std::function<double()> read,
                                       std::function<void(double, bool)> write, std::function<void()> reset,
                                       QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), read_(std::move(read)), reset_(std::move(reset))
{
    setAccessibleName(spec_.label);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);

    ValueRowSpec rowSpec;
    rowSpec.title = spec_.label;
    rowSpec.low = spec_.low;
    rowSpec.high = spec_.high;
    rowSpec.decimals = spec_.digits;
    rowSpec.step = 0;
    rowSpec.sensitivity = spec_.sensitivity;
    rowSpec.slider = false;
    rowSpec.keepsTypedPrecision = true; // typed and scrubbed numbers are written as they are
    rowSpec.trimsZeros = true;
    row_ = new ValueRow(rowSpec, this);
    row_->bind({read_, [write](double v) { write(v, false); }});
    row_->setLabelWidth(96);
    row_->label()->setToolTip(spec_.help);
    row_->label()->installEventFilter(this);
    row_->field()->setToolTip(spec_.help);
    row_->field()->setFixedWidth(56);

    // The slider stands between the label and the field.
    slider_ = new CameraRawSlider(spec_.low, spec_.high, spec_.help, row_);
    slider_->setTrack(spec_.track);
    slider_->setAccessibleName(spec_.label);
    if (auto* rowLine = qobject_cast<QHBoxLayout*>(row_->layout())) {
        rowLine->setSpacing(10);
        // The slider takes the room a row without one leaves empty after its field.
        if (QLayoutItem* last = rowLine->itemAt(rowLine->count() - 1); last && last->spacerItem()) {
            rowLine->removeItem(last);
            delete last;
        }
        rowLine->insertWidget(1, slider_, 1);
    }
    const double rounding = spec_.rounding;
    QObject::connect(slider_, &CameraRawSlider::changed, this,
                     [write, rounding](double v) { write(roundedAt(v, rounding), true); });
    QObject::connect(slider_, &CameraRawSlider::resetRequested, this, [this] { reset_(); });
    line->addWidget(row_);
    refresh();
}

void CameraRawSliderRow::refresh()
{
    row_->refresh();
    slider_->setValue(read_());
}

bool CameraRawSliderRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == row_->label() && event->type() == QEvent::MouseButtonDblClick && spec_.labelResets) {
        reset_();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- CameraRawControls -----------------------------------------------------------------------------

CameraRawControls::CameraRawControls(std::shared_ptr<EditorSession> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), watcher_(this, [this] { refresh(); })
{
    setObjectName("cameraRawControls");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    header_ = new CameraRawScopeHeader(this);
    column->addWidget(header_);
    QObject::connect(header_, &CameraRawScopeHeader::modeChosen, this,
                     [this](CameraRawScopeMode mode) { setCameraRawScopeMode(*session_, mode); });
    QObject::connect(header_, &CameraRawScopeHeader::shadowClippingToggled, this,
                     [this] { toggleCameraRawClippingIndicator(*session_, true); });
    QObject::connect(header_, &CameraRawScopeHeader::highlightClippingToggled, this,
                     [this] { toggleCameraRawClippingIndicator(*session_, false); });

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setAccessibleName(tr("Camera Raw sections"));
    auto* sections = new QWidget(scroll_);
    auto* list = new QVBoxLayout(sections);
    list->setContentsMargins(0, 0, 8, 0);
    list->setSpacing(12);
    for (CameraRawSection section : allSections) buildBlock(list, section);
    list->addStretch(1);
    scroll_->setWidget(sections);
    scroll_->setMinimumHeight(360);
    column->addWidget(scroll_, 1);

    watcher_.watch(filterState(*session_).filterEdit.changed());
    refresh();
}

CameraRawControls::~CameraRawControls()
{
    if (monitorsAlt_) qApp->removeEventFilter(this);
}

QAbstractButton* CameraRawControls::disclosure(CameraRawSection section) const
{
    return blocks_[size_t(section)].disclosure;
}

QAbstractButton* CameraRawControls::eyeButton(CameraRawSection section) const { return blocks_[size_t(section)].eye; }

QWidget* CameraRawControls::content(CameraRawSection section) const { return blocks_[size_t(section)].content; }

CameraRawSliderRow* CameraRawControls::row(const QString& label) const
{
    for (CameraRawSliderRow* r : rows_)
        if (r->spec().label == label) return r;
    return nullptr;
}

FilterSettings CameraRawControls::current() const
{
    const auto& edit = filterState(*session_).filterEdit.get();
    return edit ? edit->settings : FilterSettings{};
}

bool CameraRawControls::previewFlag() const
{
    const auto& edit = filterState(*session_).filterEdit.get();
    return edit ? edit->preview : true;
}

void CameraRawControls::write(const FilterSettings& settings) { updateFilterSettings(*session_, settings, previewFlag()); }

void CameraRawControls::setValue(const CameraRawRowSpec& row, double value, bool fromSlider)
{
    const bool altHeld = QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
    switch (row.alt) {
    case CameraRawAltDisplay::clipping:
        setCameraRawClipping(*session_, fromSlider && row.clipping && altHeld ? row.clipping : std::nullopt);
        break;
    case CameraRawAltDisplay::sharpenMask:
        setCameraRawSharpenMask(*session_, fromSlider && row.masking && altHeld);
        break;
    case CameraRawAltDisplay::untouched: break;
    }
    FilterSettings settings = current();
    double& target = row.field(settings.cameraRaw);
    target = value;
    // Temperature and tint set by hand are a custom balance.
    if (&target == &settings.cameraRaw.temperature || &target == &settings.cameraRaw.tint)
        settings.cameraRaw.whiteBalance = CameraRawWhiteBalance::custom;
    write(settings);
}

void CameraRawControls::resetValue(const CameraRawRowSpec& row) { setValue(row, row.reset, false); }

void CameraRawControls::toggleSection(CameraRawSection section)
{
    if (!expanded_.erase(section)) expanded_.insert(section);
    refresh();
}

void CameraRawControls::buildBlock(QVBoxLayout* column, CameraRawSection section)
{
    const QString title = cameraRawSectionTitle(section);
    auto* block = new QWidget(this);
    block->setObjectName("cameraRawSection" + QString(title).remove(' '));
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(8);

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(6);
    auto* disclosure = new QToolButton(block);
    disclosure->setAutoRaise(true);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setText(title);
    disclosure->setFont(uiFont(13, QFont::DemiBold));
    disclosure->setAccessibleName(title);
    disclosure->setIconSize(QSize(12, 12));
    QObject::connect(disclosure, &QToolButton::clicked, this, [this, section] { toggleSection(section); });
    headerRow->addWidget(disclosure);
    headerRow->addStretch(1);
    auto* eye = new QToolButton(block);
    eye->setAutoRaise(true);
    eye->setIconSize(QSize(16, 16));
    QObject::connect(eye, &QToolButton::clicked, this,
                     [this, section] { toggleCameraRawSectionShown(*session_, cameraRawSectionFlag(section)); });
    headerRow->addWidget(eye);
    blockColumn->addLayout(headerRow);

    auto* content = new QWidget(block);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(18, 0, 0, 0);
    contentColumn->setSpacing(8);
    buildContent(section, contentColumn);
    blockColumn->addWidget(content);
    column->addWidget(block);
    blocks_.push_back({disclosure, eye, content});
}

std::vector<CameraRawSliderRow*> CameraRawControls::addRows(QVBoxLayout* content,
                                                           const std::vector<CameraRawRowSpec>& specs)
{
    std::vector<CameraRawSliderRow*> added;
    for (const CameraRawRowSpec& spec : specs) {
        const Field field = spec.field;
        auto* r = new CameraRawSliderRow(
            spec, [this, field] {
                FilterSettings s = current();
                return field(s.cameraRaw);
            },
            [this, spec](double v, bool fromSlider) { setValue(spec, v, fromSlider); },
            [this, spec] { resetValue(spec); }, owner(content));
        content->addWidget(r);
        rows_.push_back(r);
        added.push_back(r);
    }
    return added;
}

void CameraRawControls::buildContent(CameraRawSection section, QVBoxLayout* content)
{
    using Kind = CameraRawSliderTrack::Kind;
    const auto plain = CameraRawSliderTrack::of(Kind::plain);
    switch (section) {
    case CameraRawSection::light: {
        using S = CameraRawSettings;
        addRows(content,
                rowTable<S>(whole,
                            {
                                {"Exposure", &S::exposure, -5, 5, 0,
                                 tr("Brightens or darkens the whole picture, in stops of light. Hold Alt to see clipped "
                                    "highlights."),
                                 plain, CameraRawClipping::highlights, 100, 2, 0.01},
                                {"Contrast", &S::contrast, -100, 100, 0,
                                 tr("Makes light and dark tones more or less different, mostly around the middle."), plain},
                                {"Highlights", &S::highlights, -100, 100, 0,
                                 tr("Adjusts the bright parts of the picture. Hold Alt to see clipped highlights."), plain,
                                 CameraRawClipping::highlights},
                                {"Shadows", &S::shadows, -100, 100, 0,
                                 tr("Adjusts the dark parts of the picture. Hold Alt to see clipped shadows."), plain,
                                 CameraRawClipping::shadows},
                                {"Whites", &S::whites, -100, 100, 0,
                                 tr("Sets the brightest point. Hold Alt to see clipped highlights."), plain,
                                 CameraRawClipping::highlights},
                                {"Blacks", &S::blacks, -100, 100, 0,
                                 tr("Sets the darkest point. Hold Alt to see clipped shadows."), plain,
                                 CameraRawClipping::shadows},
                            }));
        break;
    }
    case CameraRawSection::color: buildColor(content); break;
    case CameraRawSection::effects: buildEffects(content); break;
    case CameraRawSection::detail: buildDetail(content); break;
    case CameraRawSection::calibration: buildCalibration(content); break;
    case CameraRawSection::optics: buildOptics(content); break;
    case CameraRawSection::geometry: buildGeometry(content); break;
    case CameraRawSection::colorGrading: buildGrading(content); break;
    case CameraRawSection::colorMixer: buildMixer(content); break;
    case CameraRawSection::curve: buildCurve(content); break;
    default: break;
    }
}

// The widget a layout's controls belong to (nested layouts have none of their own).
QWidget* CameraRawControls::owner(QLayout* layout)
{
    for (QObject* at = layout; at; at = at->parent())
        if (auto* widget = qobject_cast<QWidget*>(at)) return widget;
    return this;
}

QLabel* CameraRawControls::addSubheading(QVBoxLayout* content, const QString& text)
{
    auto* heading = new QLabel(text, owner(content));
    heading->setFont(uiFont(11, QFont::DemiBold));
    content->addWidget(heading);
    return heading;
}

QVBoxLayout* CameraRawControls::addIndented(QVBoxLayout* content)
{
    auto* block = new QVBoxLayout;
    block->setContentsMargins(16, 0, 0, 0);
    block->setSpacing(8);
    content->addLayout(block);
    return block;
}

template <class E>
void CameraRawControls::addPicker(QVBoxLayout* content, const QString& name, const QString& help,
                                  E& (*field)(CameraRawSettings&))
{
    QWidget* owner = this->owner(content);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    auto* label = new QLabel(name, owner);
    label->setMinimumWidth(96);
    label->setToolTip(help);
    line->addWidget(label);
    auto* box = new QComboBox(owner);
    for (E value : allCases<E>()) box->addItem(QString::fromUtf8(title(value).data(), qsizetype(title(value).size())), int(value));
    box->setToolTip(help);
    box->setAccessibleName(name);
    QObject::connect(box, &QComboBox::activated, this, [this, box, field](int index) {
        FilterSettings settings = current();
        field(settings.cameraRaw) = E(box->itemData(index).toInt());
        write(settings);
    });
    line->addWidget(box, 1);
    content->addLayout(line);
    pickers_.push_back(box);
    refreshers_.push_back([this, box, field] {
        FilterSettings settings = current();
        const int index = box->findData(int(field(settings.cameraRaw)));
        if (box->currentIndex() != index) {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(index);
        }
    });
}

void CameraRawControls::buildEffects(QVBoxLayout* content)
{
    // Every row of the section: the plain bar, whole numbers, no clipping view.
    using S = CameraRawSettings;
    const auto rows = [](std::initializer_list<RowEntry<S>> entries) { return rowTable<S>(whole, entries); };
    addRows(content, rows({
                         {"Texture", &S::texture, -100, 100, 0, tr("Adds or softens small detail.")},
                         {"Clarity", &S::clarity, -100, 100, 0, tr("Adds or softens contrast along broader shapes.")},
                         {"Dehaze", &S::dehaze, -100, 100, 0, tr("Clears haze when raised, and adds haze when lowered.")},
                     }));
    addSubheading(content, tr("Glow"));
    addRows(content, rows({{"Glow", &S::glow, 0, 100, 0, tr("Spreads a glow from the bright areas.")}}));
    addPicker(content, tr("Style"), tr("Diffusion is soft and wide, Bloom is tighter, and Halation is a red fringe."),
              +[](CameraRawSettings& s) -> CameraRawGlowStyle& { return s.glowStyle; });
    addRows(addIndented(content),
            rows({
                {"Range", &S::glowRange, -100, 100, 0,
                 tr("Chooses how bright an area must be to glow. Has no effect until Glow is raised.")},
                {"Spread", &S::glowSpread, -100, 100, 0,
                 tr("Sets how far the glow reaches. Has no effect until Glow is raised.")},
                {"Warmth", &S::glowWarmth, -100, 100, 0,
                 tr("Shifts the glow from cool to warm. Halation stays red. Has no effect until Glow is raised.")},
            }));
    addSubheading(content, tr("Vignette"));
    addRows(content, rows({{"Amount", &S::vignetteAmount, -100, 100, 0,
                            tr("Darkens or lightens the edges. The center does not change.")}}));
    addPicker(content, tr("Style"),
              tr("Highlight Priority protects bright edges. Color Priority also reduces color. Paint Overlay covers the "
                 "edges evenly."),
              +[](CameraRawSettings& s) -> CameraRawVignetteStyle& { return s.vignetteStyle; });
    addRows(addIndented(content),
            rows({
                {"Midpoint", &S::vignetteMidpoint, 0, 100, 50, tr("Sets where the vignette begins, from the center outward.")},
                {"Roundness", &S::vignetteRoundness, -100, 100, 0, tr("Makes the vignette rounder or more square.")},
                {"Feather", &S::vignetteFeather, 0, 100, 50, tr("Softens the edge of the vignette.")},
                {"Highlights", &S::vignetteHighlights, 0, 100, 0,
                 tr("Protects bright pixels while a dark vignette is applied. Used by Highlight Priority.")},
            }));
    addSubheading(content, tr("Grain"));
    addRows(content, rows({
                         {"Amount", &S::grainAmount, 0, 100, 0, tr("Adds film grain, strongest in the middle tones.")},
                         {"Size", &S::grainSize, 0, 100, 25, tr("Makes the grain coarser or finer.")},
                         {"Roughness", &S::grainRoughness, 0, 100, 50, tr("Makes the grain smoother or more uneven.")},
                     }));
}

void CameraRawControls::buildColor(QVBoxLayout* content)
{
    using Kind = CameraRawSliderTrack::Kind;
    QWidget* owner = this->owner(content);
    auto* balanceRow = new QHBoxLayout;
    balanceRow->setSpacing(10);
    const QString balanceHelp = tr("Auto balances the average color. Custom follows Temperature and Tint.");
    auto* label = new QLabel(tr("White Balance"), owner);
    label->setMinimumWidth(96);
    label->setToolTip(balanceHelp);
    balanceRow->addWidget(label);
    whiteBalance_ = new QComboBox(owner);
    for (CameraRawWhiteBalance mode : allCases<CameraRawWhiteBalance>())
        whiteBalance_->addItem(QString::fromUtf8(title(mode).data(), qsizetype(title(mode).size())), int(mode));
    whiteBalance_->setToolTip(balanceHelp);
    whiteBalance_->setAccessibleName(tr("White Balance"));
    QObject::connect(whiteBalance_, &QComboBox::activated, this, [this](int index) {
        const auto mode = CameraRawWhiteBalance(whiteBalance_->itemData(index).toInt());
        if (mode == CameraRawWhiteBalance::automatic) {
            autoCameraRawWhiteBalance(*session_);
            return;
        }
        FilterSettings settings = current();
        settings.cameraRaw.whiteBalance = CameraRawWhiteBalance::custom;
        write(settings);
    });
    balanceRow->addWidget(whiteBalance_, 1);
    eyedropper_ = new QToolButton(owner);
    eyedropper_->setAutoRaise(true);
    eyedropper_->setIconSize(QSize(16, 16));
    eyedropper_->setToolTip(tr("Click a pixel that should be neutral."));
    eyedropper_->setAccessibleName(tr("White Balance Selector"));
    QObject::connect(eyedropper_, &QToolButton::clicked, this, [this] {
        if (const auto edit = openCameraRawEdit(*session_)) {
            edit->samplesWhiteBalance = !edit->samplesWhiteBalance;
            cameraRawEditChanged(*session_);
        }
        auto& revision = paintState(*session_).brushRevision;
        revision.set(revision.get() + 1);
    });
    balanceRow->addWidget(eyedropper_);
    content->addLayout(balanceRow);

    hint_ = new QLabel(tr("Click the original layer. Click the eyedropper again to stop."), owner);
    hint_->setWordWrap(true);
    hint_->setFont(uiFont(10));
    QPalette dim = hint_->palette();
    dim.setColor(QPalette::WindowText, colors::secondaryText);
    hint_->setPalette(dim);
    hint_->setVisible(false);
    content->addWidget(hint_);

    using S = CameraRawSettings;
    addRows(content,
            rowTable<S>(whole, {
                                   {"Temperature", &S::temperature, -100, 100, 0, tr("Shifts the picture from blue to yellow."),
                                    CameraRawSliderTrack::of(Kind::temperature)},
                                   {"Tint", &S::tint, -100, 100, 0, tr("Shifts the picture from green to mauve."),
                                    CameraRawSliderTrack::of(Kind::tint)},
                                   {"Vibrance", &S::vibrance, -100, 100, 0,
                                    tr("Strengthens quiet colors more than colors that are already strong, and protects "
                                       "skin tones."),
                                    CameraRawSliderTrack::of(Kind::chroma)},
                                   {"Saturation", &S::saturation, -100, 100, 0,
                                    tr("Strengthens or weakens every color by the same amount."),
                                    CameraRawSliderTrack::of(Kind::chroma)},
                               }));
    refreshers_.push_back([this] {
        const auto edit = openCameraRawEdit(*session_);
        const FilterSettings settings = current();
        const int index = whiteBalance_->findData(int(settings.cameraRaw.whiteBalance));
        if (whiteBalance_->currentIndex() != index) {
            const QSignalBlocker quiet(whiteBalance_);
            whiteBalance_->setCurrentIndex(index);
        }
        const bool sampling = edit && edit->samplesWhiteBalance;
        eyedropper_->setIcon(symbolIcon(Symbol::eyedropper, sampling ? colors::accent : colors::secondaryText));
        eyedropper_->setCheckable(true);
        eyedropper_->setChecked(sampling);
        hint_->setVisible(sampling);
    });
}

void CameraRawControls::buildDetail(QVBoxLayout* content)
{
    // Every row drives the sharpening mask (the Masking row shows it with Alt).
    using D = CameraRawDetailSettings;
    const auto rows = [](std::initializer_list<RowEntry<D>> entries) {
        return rowTable<D>(detailPart, entries, {CameraRawAltDisplay::sharpenMask});
    };
    addSubheading(content, tr("Sharpening"));
    std::vector<CameraRawRowSpec> sharpening = rows({
        {"Amount", &D::sharpenAmount, 0, 150, 0, tr("Controls how strong the sharpening is.")},
        {"Radius", &D::sharpenRadius, 0, 100, 10, tr("How far from each edge the sharpening reaches, in pixels.")},
        {"Detail", &D::sharpenDetail, 0, 100, 25, tr("Emphasizes fine texture over broader edges.")},
        {"Masking", &D::sharpenMasking, 0, 100, 0, tr("Limits sharpening to stronger edges. Hold Alt to see the mask.")},
    });
    sharpening.back().masking = true;
    addRows(content, sharpening);
    addSubheading(content, tr("Noise Reduction"));
    // A group takes input only while its main value is above 0.
    const auto dimmed = [this](std::vector<CameraRawSliderRow*> group, double D::*main) {
        for (CameraRawSliderRow* r : group) r->setGraphicsEffect(new QGraphicsOpacityEffect(r));
        refreshers_.push_back([this, group, main] {
            const bool on = current().cameraRaw.detail.*main > 0;
            for (CameraRawSliderRow* r : group) {
                r->setEnabled(on);
                static_cast<QGraphicsOpacityEffect*>(r->graphicsEffect())->setOpacity(on ? 1 : 0.45);
            }
        });
    };
    addRows(content, rows({{"Luminance", &D::noiseLuminance, 0, 100, 0, tr("Smooths grain and noise in brightness.")}}));
    dimmed(addRows(content, rows({{"Luminance Detail", &D::noiseLuminanceDetail, 0, 100, 50,
                                   tr("Preserves fine texture while luminance noise is reduced.")},
                                  {"Luminance Contrast", &D::noiseLuminanceContrast, 0, 100, 0,
                                   tr("Keeps local contrast after luminance smoothing.")}})),
           &D::noiseLuminance);
    addRows(content, rows({{"Color", &D::noiseColor, 0, 100, 0, tr("Smooths colored speckles.")}}));
    dimmed(addRows(content, rows({{"Color Detail", &D::noiseColorDetail, 0, 100, 50,
                                   tr("Preserves colored edges while color noise is reduced.")},
                                  {"Color Smoothness", &D::noiseColorSmoothness, 0, 100, 50,
                                   tr("Makes the color smoothing softer or tighter.")}})),
           &D::noiseColor);
}

QToolButton* CameraRawControls::addEyedropper(QHBoxLayout* line, bool FilterEdit::*flag, const QString& help,
                                              const QString& name, std::function<void(FilterEdit&)> armed)
{
    auto* button = new QToolButton(owner(line));
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setToolTip(help);
    button->setAccessibleName(name);
    button->setCheckable(true);
    QObject::connect(button, &QToolButton::clicked, this, [this, flag, armed] {
        if (const auto edit = openCameraRawEdit(*session_)) {
            (*edit).*flag = !((*edit).*flag);
            if ((*edit).*flag && armed) armed(*edit);
            cameraRawEditChanged(*session_);
        }
        auto& revision = paintState(*session_).brushRevision;
        revision.set(revision.get() + 1);
    });
    line->addWidget(button);
    refreshers_.push_back([this, button, flag] {
        const auto edit = openCameraRawEdit(*session_);
        const bool on = edit && (*edit).*flag;
        button->setIcon(symbolIcon(Symbol::eyedropper, on ? colors::accent : colors::secondaryText));
        button->setChecked(on);
    });
    return button;
}

void CameraRawControls::bindSlider(CameraRawSlider* slider, SliderRead read, std::function<void(double)> store,
                                   double reset, SliderTrack track)
{
    QObject::connect(slider, &CameraRawSlider::changed, this, [store](double v) { store(v); });
    QObject::connect(slider, &CameraRawSlider::resetRequested, this, [store, reset] { store(reset); });
    refreshers_.push_back([slider, read = std::move(read), track = std::move(track)] {
        if (track)
            if (const auto t = track()) slider->setTrack(*t);
        if (const auto v = read()) slider->setValue(*v);
    });
}

CameraRawSlider* CameraRawControls::addSliderLine(QVBoxLayout* column, const QString& label, int labelWidth,
                                                  const QString& help, double low, double high, SliderRead read,
                                                  std::function<void(double)> store, double reset, SliderTrack track)
{
    QWidget* parent = owner(column);
    auto* line = new QHBoxLayout;
    auto* text = new QLabel(label, parent);
    text->setFixedWidth(labelWidth);
    text->setToolTip(help);
    line->addWidget(text);
    auto* slider = new CameraRawSlider(low, high, help, parent);
    slider->setAccessibleName(label);
    line->addWidget(slider, 1);
    column->addLayout(line);
    bindSlider(slider, std::move(read), std::move(store), reset, std::move(track));
    return slider;
}

QLabel* CameraRawControls::addHint(QVBoxLayout* content, const QString& text, bool FilterEdit::*flag)
{
    auto* hint = new QLabel(text, owner(content));
    hint->setWordWrap(true);
    hint->setFont(uiFont(10));
    QPalette dim = hint->palette();
    dim.setColor(QPalette::WindowText, colors::secondaryText);
    hint->setPalette(dim);
    hint->setVisible(!flag);
    content->addWidget(hint);
    if (flag)
        refreshers_.push_back([this, hint, flag] {
        const auto edit = openCameraRawEdit(*session_);
        hint->setVisible(edit && (*edit).*flag);
    });
    return hint;
}

void CameraRawControls::addHueRange(QVBoxLayout* content, const QString& title, const QString& help,
                                    double CameraRawOpticsSettings::*low, double CameraRawOpticsSettings::*high,
                                    double lowReset, double highReset)
{
    QWidget* parent = owner(content);
    auto* block = new QVBoxLayout;
    block->setContentsMargins(106, 0, 0, 0);
    block->setSpacing(4);
    auto* heading = new QLabel(title, parent);
    heading->setFont(uiFont(10));
    heading->setToolTip(help);
    QPalette dim = heading->palette();
    dim.setColor(QPalette::WindowText, colors::secondaryText);
    heading->setPalette(dim);
    block->addWidget(heading);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    const auto bound = [&](const QString& name, const QString& boundHelp, double CameraRawOpticsSettings::*field,
                           double reset) {
        auto* label = new QLabel(name, parent);
        label->setFont(uiFont(9));
        label->setToolTip(boundHelp);
        line->addWidget(label);
        auto* slider = new CameraRawSlider(0, 360, boundHelp, parent);
        slider->setAccessibleName(title + " " + name);
        line->addWidget(slider, 1);
        bindSlider(
            slider, [this, field] { return current().cameraRaw.optics.*field; },
            [this, field](double v) {
                FilterSettings settings = current();
                settings.cameraRaw.optics.*field = std::round(v); // whole degrees
                write(settings);
            },
            reset);
        hueSliders_.push_back(slider);
    };
    bound(tr("Low"), tr("Start of the hue range, in degrees."), low, lowReset);
    bound(tr("High"), tr("End of the hue range, in degrees."), high, highReset);
    block->addLayout(line);
    content->addLayout(block);
}

void CameraRawControls::buildOptics(QVBoxLayout* content)
{
    // The rows touch no Alt display and reset only from the knob; the two
    // reaching below 0 keep the slider's fractions (rounding 0).
    using O = CameraRawOpticsSettings;
    const auto rows = [](std::initializer_list<RowEntry<O>> entries) {
        return rowTable<O>(opticsPart, entries, {CameraRawAltDisplay::untouched, false});
    };
    QWidget* parent = owner(content);
    const auto toggle = [&](const QString& title, const QString& help, bool O::*field) {
        auto* box = new QCheckBox(title, parent);
        box->setToolTip(help);
        box->setAccessibleName(title);
        QObject::connect(box, &QCheckBox::clicked, this, [this, field](bool on) {
            FilterSettings settings = current();
            settings.cameraRaw.optics.*field = on;
            write(settings);
        });
        content->addWidget(box);
        refreshers_.push_back([this, box, field] {
            const bool on = current().cameraRaw.optics.*field;
            if (box->isChecked() != on) box->setChecked(on);
        });
    };
    toggle(tr("Remove Chromatic Aberration"), tr("Pulls red and blue fringes apart toward the center to reduce color edging."),
           &O::removeChromaticAberration);
    toggle(tr("Enable Lens Profile Corrections"), tr("Applies generic profile strength when camera metadata is not available."),
           &O::enableLensProfile);
    auto* profile = new QWidget(parent);
    auto* profileColumn = new QVBoxLayout(profile);
    profileColumn->setContentsMargins(0, 0, 0, 0);
    profileColumn->setSpacing(8);
    addHint(profileColumn, tr("No lens metadata on this layer. Profile sliders set generic correction strength."), nullptr);
    addRows(profileColumn, rows({{"Distortion", &O::profileDistortion, 0, 100, 100,
                                  tr("How much of the profile distortion correction is applied.")},
                                 {"Vignetting", &O::profileVignetting, 0, 100, 100,
                                  tr("How much of the profile vignetting correction is applied.")}}));
    content->addWidget(profile);
    refreshers_.push_back([this, profile] { profile->setVisible(current().cameraRaw.optics.enableLensProfile); });

    addSubheading(content, tr("Manual"));
    addRows(content,
            rows({{"Distortion", &O::distortion, -100, 100, 0, tr("Straightens barrel or pincushion bending."), {}, {}, 0}}));
    auto* defringe = new QHBoxLayout;
    defringe->setSpacing(10);
    const QString defringeHelp = tr("Click a purple or green fringe to set its hue range.");
    auto* defringeLabel = new QLabel(tr("Defringe"), parent);
    defringeLabel->setMinimumWidth(96);
    defringeLabel->setToolTip(defringeHelp);
    defringe->addWidget(defringeLabel);
    addEyedropper(defringe, &FilterEdit::samplesDefringe, defringeHelp, tr("Defringe Selector"));
    defringe->addStretch(1);
    content->addLayout(defringe);
    addHint(content, tr("Click the fringe on the layer. Click the eyedropper again to stop."), &FilterEdit::samplesDefringe);
    addRows(content,
            rows({{"Purple Amount", &O::purpleAmount, 0, 100, 0, tr("Weakens purple fringes inside the purple hue range.")}}));
    addHueRange(content, tr("Purple Hue"), tr("Hue range where purple defringe runs."), &O::purpleHueLow, &O::purpleHueHigh,
                270, 310);
    addRows(content,
            rows({{"Green Amount", &O::greenAmount, 0, 100, 0, tr("Weakens green fringes inside the green hue range.")}}));
    addHueRange(content, tr("Green Hue"), tr("Hue range where green defringe runs."), &O::greenHueLow, &O::greenHueHigh, 60,
                120);
    addRows(content, rows({{"Vignetting", &O::vignetteAmount, -100, 100, 0,
                            tr("Brightens or darkens the corners to counter lens falloff."), {}, {}, 0},
                           {"Midpoint", &O::vignetteMidpoint, 0, 100, 50,
                            tr("Moves the vignette correction inward or outward.")}}));
}

void CameraRawControls::buildGeometry(QVBoxLayout* content)
{
    using G = CameraRawGeometrySettings;
    QWidget* parent = owner(content);
    const auto writeGeometry = [this](const std::function<void(CameraRawGeometrySettings&)>& change) {
        FilterSettings settings = current();
        change(settings.cameraRaw.geometry);
        write(settings);
    };

    addSubheading(content, tr("Upright"));
    // The upright mode as a pair of segments.
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    const QString uprightHelp = tr("Off leaves the picture as it is. Guided straightens from lines you draw on the picture.");
    std::vector<QPushButton*> uprightButtons;
    for (CameraRawUprightMode mode : allCases<CameraRawUprightMode>()) {
        auto* segment = new QPushButton(QString::fromUtf8(title(mode).data(), qsizetype(title(mode).size())), parent);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setStyleSheet(segmentedButtonsStyle());
        segment->setToolTip(uprightHelp);
        segment->setAccessibleName(tr("Upright %1").arg(segment->text()));
        QObject::connect(segment, &QPushButton::clicked, this, [this, mode, writeGeometry] {
            writeGeometry([mode](CameraRawGeometrySettings& g) { g.upright = mode; });
            // Off ends the drawing of guides.
            if (const auto edit = openCameraRawEdit(*session_);
                edit && mode == CameraRawUprightMode::off && edit->drawingCameraRawGeometryGuide) {
                edit->drawingCameraRawGeometryGuide = false;
                cameraRawEditChanged(*session_);
            }
        });
        segments->addWidget(segment);
        uprightButtons.push_back(segment);
    }
    segments->addStretch(1);
    content->addLayout(segments);
    refreshers_.push_back([this, uprightButtons] {
        const CameraRawUprightMode mode = current().cameraRaw.geometry.upright;
        for (size_t i = 0; i < uprightButtons.size(); ++i) uprightButtons[i]->setChecked(int(i) == int(mode));
    });

    // Guided: drawing guides on the picture, and clearing them.
    auto* guided = new QWidget(parent);
    auto* guidedColumn = new QVBoxLayout(guided);
    guidedColumn->setContentsMargins(0, 0, 0, 0);
    guidedColumn->setSpacing(8);
    auto* guideButtons = new QHBoxLayout;
    guideButtons->setSpacing(8);
    auto* draw = new QPushButton(tr("Draw Guides"), guided);
    draw->setAutoDefault(false);
    draw->setCheckable(true);
    draw->setStyleSheet(segmentedButtonsStyle());
    draw->setToolTip(tr("Draw two or more lines on the preview that should be level or vertical."));
    draw->setAccessibleName(tr("Draw Guides"));
    QObject::connect(draw, &QPushButton::clicked, this, [this] {
        if (const auto edit = openCameraRawEdit(*session_)) {
            edit->drawingCameraRawGeometryGuide = !edit->drawingCameraRawGeometryGuide;
            cameraRawEditChanged(*session_);
        }
        auto& revision = paintState(*session_).brushRevision;
        revision.set(revision.get() + 1);
    });
    guideButtons->addWidget(draw);
    auto* clear = new QPushButton(tr("Clear Guides"), guided);
    clear->setAutoDefault(false);
    clear->setToolTip(tr("Remove every guide line."));
    clear->setAccessibleName(tr("Clear Guides"));
    QObject::connect(clear, &QPushButton::clicked, this,
                     [writeGeometry] { writeGeometry([](CameraRawGeometrySettings& g) { g.guides.clear(); }); });
    guideButtons->addWidget(clear);
    guideButtons->addStretch(1);
    guidedColumn->addLayout(guideButtons);
    addHint(guidedColumn, tr("Drag on the layer to place a guide. Draw at least two lines."),
            &FilterEdit::drawingCameraRawGeometryGuide);
    content->addWidget(guided);
    refreshers_.push_back([this, guided, draw, clear] {
        const CameraRawGeometrySettings g = current().cameraRaw.geometry;
        const auto edit = openCameraRawEdit(*session_);
        const bool drawing = edit && edit->drawingCameraRawGeometryGuide;
        guided->setVisible(g.upright == CameraRawUprightMode::guided);
        draw->setChecked(drawing);
        clear->setVisible(!g.guides.empty());
    });

    addPicker(content, tr("Projection"), tr("Perspective allows stronger keystone. Rectilinear keeps the warp gentler."),
              +[](CameraRawSettings& s) -> CameraRawProjection& { return s.geometry.projection; });
    addRows(content, rowTable<G>(geometryPart, {
                         {"Vertical", &G::vertical, -100, 100, 0, tr("Straightens vertical lines toward the center.")},
                         {"Horizontal", &G::horizontal, -100, 100, 0,
                          tr("Straightens horizontal lines toward the center.")},
                         {"Rotate", &G::rotate, -45, 45, 0, tr("Rotates the picture around its center.")},
                         {"Aspect", &G::aspect, -100, 100, 0, tr("Stretches width relative to height.")},
                         {"Scale", &G::scale, -100, 100, 0, tr("Zooms the transformed picture within the frame.")},
                         {"Offset X", &G::offsetX, -100, 100, 0, tr("Moves the picture left or right.")},
                         {"Offset Y", &G::offsetY, -100, 100, 0, tr("Moves the picture up or down.")},
                     }, {CameraRawAltDisplay::untouched}));
    auto* crop = new QCheckBox(tr("Constrain Crop"), parent);
    crop->setToolTip(tr("Crops empty edges after the transform and fits the result back into the frame."));
    crop->setAccessibleName(tr("Constrain Crop"));
    QObject::connect(crop, &QCheckBox::clicked, this,
                     [writeGeometry](bool on) { writeGeometry([on](CameraRawGeometrySettings& g) { g.constrainCrop = on; }); });
    content->addWidget(crop);
    refreshers_.push_back([this, crop] {
        const bool on = current().cameraRaw.geometry.constrainCrop;
        if (crop->isChecked() != on) crop->setChecked(on);
    });
}

std::vector<QWidget*> CameraRawControls::gradeWheels() const
{
    std::vector<QWidget*> out;
    for (const auto& [column, page] : gradeColumns_)
        if (column->isVisibleTo(this))
            if (auto* wheel = column->findChild<GradeWheel*>()) out.push_back(wheel);
    return out;
}

void CameraRawControls::buildGrading(QVBoxLayout* content)
{
    QWidget* parent = owner(content);
    gradePage_ = new QComboBox(parent);
    for (CameraRawGradePage page : allCases<CameraRawGradePage>())
        gradePage_->addItem(QString::fromUtf8(title(page).data(), qsizetype(title(page).size())), int(page));
    gradePage_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    gradePage_->setToolTip(tr("Three-Way shows shadows, midtones, and highlights. The other choices show one wheel."));
    gradePage_->setAccessibleName(tr("Grading"));
    QObject::connect(gradePage_, &QComboBox::activated, this, [this](int index) {
        const auto page = CameraRawGradePage(gradePage_->itemData(index).toInt());
        if (const auto edit = openCameraRawEdit(*session_); edit && edit->cameraRawGradePage != page) {
            edit->cameraRawGradePage = page;
            cameraRawEditChanged(*session_);
        }
    });
    auto* pageLine = new QHBoxLayout;
    pageLine->addWidget(gradePage_);
    pageLine->addStretch(1);
    content->addLayout(pageLine);

    using Wheel = CameraRawGradeWheel CameraRawGradingSettings::*;
    const auto writeGrading = [this](const std::function<void(CameraRawGradingSettings&)>& change) {
        FilterSettings settings = current();
        change(settings.cameraRaw.grading);
        write(settings);
    };
    auto* wheels = new QHBoxLayout;
    wheels->setSpacing(30);
    const auto column = [&](const QString& name, Wheel wheel, CameraRawGradePage alone) {
        auto* holder = new QWidget(parent);
        auto* stack = new QVBoxLayout(holder);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        auto* heading = new QLabel(name, holder);
        heading->setFont(uiFont(10));
        heading->setToolTip(tr("Drag inside the wheel. Angle sets hue, distance sets saturation."));
        stack->addWidget(heading, 0, Qt::AlignHCenter);
        auto* disc = new GradeWheel(
            [writeGrading, wheel](double hue, double saturation) {
                writeGrading([&](CameraRawGradingSettings& g) {
                    (g.*wheel).hue = hue;
                    (g.*wheel).saturation = saturation;
                });
            },
            [writeGrading, wheel] {
                writeGrading([&](CameraRawGradingSettings& g) { (g.*wheel).hue = (g.*wheel).saturation = 0; });
            },
            holder);
        disc->setAccessibleName(tr("%1 wheel").arg(name));
        stack->addWidget(disc, 0, Qt::AlignHCenter);
        auto* readout = new QLabel(holder);
        readout->setFont(uiFont(9));
        readout->setToolTip(tr("Hue and saturation of this wheel."));
        stack->addWidget(readout, 0, Qt::AlignHCenter);
        auto* luminance = new CameraRawSlider(-100, 100, tr("Brightness added by this wheel."), holder);
        luminance->setFixedWidth(96);
        luminance->setAccessibleName(tr("%1 luminance").arg(name));
        bindSlider(
            luminance, [this, wheel] { return (current().cameraRaw.grading.*wheel).luminance; },
            [writeGrading, wheel](double v) { writeGrading([&](CameraRawGradingSettings& g) { (g.*wheel).luminance = v; }); },
            0);
        stack->addWidget(luminance, 0, Qt::AlignHCenter);
        wheels->addWidget(holder);
        gradeColumns_.push_back({holder, alone});
        refreshers_.push_back([this, disc, readout, wheel] {
            const CameraRawGradeWheel w = current().cameraRaw.grading.*wheel;
            disc->showColor(w.hue, w.saturation);
            readout->setText(tr("%1°  %2").arg(std::lround(w.hue)).arg(std::lround(w.saturation)));
        });
    };
    column(tr("Shadows"), &CameraRawGradingSettings::shadows, CameraRawGradePage::shadows);
    column(tr("Midtones"), &CameraRawGradingSettings::midtones, CameraRawGradePage::midtones);
    column(tr("Highlights"), &CameraRawGradingSettings::highlights, CameraRawGradePage::highlights);
    column(tr("Global"), &CameraRawGradingSettings::global, CameraRawGradePage::global);
    wheels->addStretch(1);
    content->addLayout(wheels);
    refreshers_.push_back([this] {
        const auto edit = openCameraRawEdit(*session_);
        const CameraRawGradePage page = edit ? edit->cameraRawGradePage : CameraRawGradePage::threeWay;
        const int index = gradePage_->findData(int(page));
        if (gradePage_->currentIndex() != index) {
            const QSignalBlocker quiet(gradePage_);
            gradePage_->setCurrentIndex(index);
        }
        for (const auto& [holder, alone] : gradeColumns_)
            holder->setVisible(page == alone ||
                               (page == CameraRawGradePage::threeWay && alone != CameraRawGradePage::global));
    });

    // Blending and Balance: a label and a slider, no field.
    const auto amount = [&](const QString& name, double CameraRawGradingSettings::*field, double low, double reset,
                            const QString& help) {
        gradeAmounts_.push_back(addSliderLine(
            content, name, 78, help, low, 100, [this, field] { return current().cameraRaw.grading.*field; },
            [writeGrading, field](double v) { writeGrading([&](CameraRawGradingSettings& g) { g.*field = v; }); },
            reset));
    };
    amount(QStringLiteral("Blending"), &CameraRawGradingSettings::blending, 0, 50,
           tr("Controls how much the three tonal wheels overlap."));
    amount(QStringLiteral("Balance"), &CameraRawGradingSettings::balance, -100, 0,
           tr("Shifts the wheels toward shadows or highlights."));
}

namespace {

constexpr std::array<const char*, cameraRawBandCount> familyNames = {"Reds",  "Oranges", "Yellows", "Greens",
                                                                     "Aquas", "Blues",   "Purples", "Magentas"};
constexpr std::array<double, cameraRawBandCount> familyHues = {0, 30, 60, 120, 180, 240, 270, 300};

QString titleOf(auto value) { return QString::fromUtf8(title(value).data(), qsizetype(title(value).size())); }

CameraRawSliderTrack bandTrack(CameraRawMixerTab tab, double hue)
{
    using Kind = CameraRawSliderTrack::Kind;
    switch (tab) {
    case CameraRawMixerTab::hue: return CameraRawSliderTrack::of(Kind::hue, hue);
    case CameraRawMixerTab::saturation: return CameraRawSliderTrack::of(Kind::saturation, hue);
    case CameraRawMixerTab::luminance: return CameraRawSliderTrack::of(Kind::luminance, hue);
    }
    return CameraRawSliderTrack::of(Kind::plain);
}

} // namespace

template <class Value>
QHBoxLayout* CameraRawControls::segmentLine(QWidget* parent, const std::vector<Value>& cases, Value FilterEdit::*field,
                                            const QString& help, std::vector<QAbstractButton*>& out,
                                            std::function<void()> onChange)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    for (const Value value : cases) {
        auto* segment = new QPushButton(titleOf(value), parent);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setStyleSheet(segmentedButtonsStyle());
        segment->setToolTip(help);
        segment->setAccessibleName(segment->text());
        QObject::connect(segment, &QPushButton::clicked, this, [this, field, value, onChange] {
            if (const auto edit = openCameraRawEdit(*session_); edit && (*edit).*field != value) {
                (*edit).*field = value;
                if (onChange) onChange();
                cameraRawEditChanged(*session_);
            }
            refresh();
        });
        line->addWidget(segment);
        out.push_back(segment);
    }
    line->addStretch(1);
    return line;
}

QAbstractButton* CameraRawControls::addTargetButton(QVBoxLayout* content, const QString& help, bool FilterEdit::*own,
                                                    bool FilterEdit::*other)
{
    auto* target = new QPushButton(symbolIcon(Symbol::circleDotted, colors::secondaryText), tr("Targeted Adjustment"),
                                   owner(content));
    target->setAutoDefault(false);
    target->setCheckable(true);
    target->setStyleSheet(segmentedButtonsStyle());
    target->setToolTip(help);
    target->setAccessibleName(tr("Targeted Adjustment"));
    QObject::connect(target, &QPushButton::clicked, this, [this, own, other] {
        // One page's targeting at a time.
        if (const auto edit = openCameraRawEdit(*session_)) {
            (*edit).*other = false;
            (*edit).*own = !((*edit).*own);
            cameraRawEditChanged(*session_);
        }
        refresh();
    });
    auto* targetLine = new QHBoxLayout;
    targetLine->addWidget(target);
    targetLine->addStretch(1);
    content->addLayout(targetLine);
    return target;
}

CameraRawMixerTab CameraRawControls::mixerTab() const
{
    const auto edit = openCameraRawEdit(*session_);
    return edit ? edit->cameraRawMixerTab : CameraRawMixerTab::hue;
}

void CameraRawControls::buildMixer(QVBoxLayout* content)
{
    QWidget* parent = owner(content);
    content->addLayout(segmentLine(parent, allCases<CameraRawMixerPage>(), &FilterEdit::cameraRawMixerPage,
                                   tr("HSL lists every color. Color edits one family. Point Color adjusts a color you pick."),
                                   mixerPages_));

    // HSL: the band, then one row per family of that band.
    auto* hsl = new QWidget(parent);
    auto* hslColumn = new QVBoxLayout(hsl);
    hslColumn->setContentsMargins(0, 0, 0, 0);
    hslColumn->setSpacing(8);
    hslColumn->addLayout(segmentLine(parent, allCases<CameraRawMixerTab>(), &FilterEdit::cameraRawMixerTab,
                                     tr("Hue shifts the color, Saturation its strength, and Luminance its brightness."),
                                     mixerBands_));
    // One row per family, bound to the band shown: the slider's value as it is.
    std::vector<CameraRawRowSpec> specs;
    for (int i = 0; i < cameraRawBandCount; ++i)
        specs.push_back(styledRow(
            familyNames[size_t(i)], [this, i](CameraRawSettings& s) -> double& { return s.mixer.band(mixerTab())[size_t(i)]; },
            -100, 100, 0, {}, {CameraRawAltDisplay::untouched, false, 0}));
    mixerRows_ = addRows(hslColumn, specs);
    for (CameraRawSliderRow* r : mixerRows_) {
        r->valueRow()->setLabelWidth(78);
        r->valueRow()->field()->setFixedWidth(48);
    }
    content->addWidget(hsl);

    // Color: the families as swatches, the chosen one's three bands.
    auto* color = new QWidget(parent);
    auto* colorColumn = new QVBoxLayout(color);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    colorColumn->setSpacing(8);
    auto* swatches = new QHBoxLayout;
    for (int i = 0; i < cameraRawBandCount; ++i) {
        auto* swatch = new QToolButton(color);
        swatch->setAutoRaise(true);
        swatch->setCheckable(true);
        QPixmap dot(36, 36);
        dot.setDevicePixelRatio(2);
        dot.fill(Qt::transparent);
        {
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromHsvF(familyHues[size_t(i)] / 360, 0.8, 0.9));
            p.drawEllipse(QRectF(0, 0, 18, 18));
        }
        swatch->setIcon(QIcon(dot));
        swatch->setIconSize(QSize(18, 18));
        const QString name = QString::fromLatin1(familyNames[size_t(i)]);
        swatch->setToolTip(tr("Edit %1.").arg(name));
        swatch->setAccessibleName(tr("Edit %1").arg(name));
        QObject::connect(swatch, &QToolButton::clicked, this, [this, i] {
            if (const auto edit = openCameraRawEdit(*session_); edit && edit->cameraRawMixerSwatch != i) {
                edit->cameraRawMixerSwatch = i;
                cameraRawEditChanged(*session_);
            }
            refresh();
        });
        swatches->addWidget(swatch);
        mixerSwatches_.push_back(swatch);
    }
    swatches->addStretch(1);
    colorColumn->addLayout(swatches);
    const auto family = [this] {
        const auto edit = openCameraRawEdit(*session_);
        return std::clamp(edit ? edit->cameraRawMixerSwatch : 0, 0, cameraRawBandCount - 1);
    };
    const std::array<std::pair<CameraRawMixerTab, QString>, 3> bands = {{
        {CameraRawMixerTab::hue, tr("Shifts the selected color family around the wheel.")},
        {CameraRawMixerTab::saturation, tr("Makes the selected color family stronger or quieter.")},
        {CameraRawMixerTab::luminance, tr("Makes the selected color family lighter or darker.")},
    }};
    const auto writeBand = [this](CameraRawMixerTab tab, int index, double value) {
        FilterSettings settings = current();
        settings.cameraRaw.mixer.band(tab)[size_t(index)] = value;
        write(settings);
    };
    for (const auto& [tab, help] : bands) {
        const CameraRawMixerTab band = tab;
        mixerFamilySliders_.push_back(addSliderLine(
            colorColumn, titleOf(tab), 88, help, -100, 100,
            [this, family, band] { return current().cameraRaw.mixer.band(band)[size_t(family())]; },
            [writeBand, family, band](double v) { writeBand(band, family(), v); }, 0,
            [family, band] { return bandTrack(band, familyHues[size_t(family())]); }));
    }
    content->addWidget(color);

    QWidget* point = buildPointColors(parent);
    content->addWidget(point);

    mixerTarget_ = addTargetButton(content, tr("Drag a color in the picture. Nearby color families move together."),
                                   &FilterEdit::targetsCameraRawMixer, &FilterEdit::targetsCameraRawCurve);

    refreshers_.push_back([this, hsl, color, point, family] {
        const auto edit = openCameraRawEdit(*session_);
        const CameraRawMixerPage page = edit ? edit->cameraRawMixerPage : CameraRawMixerPage::hsl;
        const CameraRawMixerTab tab = mixerTab();
        for (size_t i = 0; i < mixerPages_.size(); ++i) mixerPages_[i]->setChecked(int(i) == int(page));
        for (size_t i = 0; i < mixerBands_.size(); ++i) mixerBands_[i]->setChecked(int(i) == int(tab));
        hsl->setVisible(page == CameraRawMixerPage::hsl);
        color->setVisible(page == CameraRawMixerPage::color);
        point->setVisible(page == CameraRawMixerPage::point);
        for (size_t i = 0; i < mixerRows_.size(); ++i) {
            const QString help = titleOf(tab) + " of " + familyNames[i] + ".";
            CameraRawSliderRow* r = mixerRows_[i];
            r->slider()->setTrack(bandTrack(tab, familyHues[i]));
            r->slider()->setToolTip(help);
            r->valueRow()->label()->setToolTip(help);
            r->valueRow()->field()->setToolTip(help);
        }
        const int swatch = edit ? edit->cameraRawMixerSwatch : -1;
        for (size_t i = 0; i < mixerSwatches_.size(); ++i) mixerSwatches_[i]->setChecked(int(i) == swatch);
        (void)family;
        const bool targeting = edit && edit->targetsCameraRawMixer;
        mixerTarget_->setChecked(targeting);
        mixerTarget_->setIcon(symbolIcon(Symbol::circleDotted, targeting ? colors::accent : colors::secondaryText));
    });
}

int CameraRawControls::selectedPointIndex() const
{
    const auto edit = openCameraRawEdit(*session_);
    return edit ? edit->cameraRawPointIndex : 0;
}

void CameraRawControls::setPointColor(int index, const std::function<void(CameraRawPointColor&)>& change)
{
    FilterSettings settings = current();
    auto& points = settings.cameraRaw.mixer.points;
    if (index >= 0 && size_t(index) < points.size()) change(points[size_t(index)]);
    write(settings);
}

QWidget* CameraRawControls::buildPointColors(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The picker and one swatch per picked colour. Turning the picker on
    // makes the next picks add colours; a swatch chooses the colour that
    // later picks re-target.
    auto* header = new QHBoxLayout;
    column->addLayout(header);
    pointPicker_ = addEyedropper(header, &FilterEdit::samplesPointColor,
                                 tr("Click the picture to save a color. Up to eight colors."), tr("Point Color Selector"),
                                 [](FilterEdit& edit) { edit.cameraRawPointChosen = false; });
    for (int i = 0; i < int(maxCameraRawPointColors); ++i) {
        auto* swatch = new QToolButton(page);
        swatch->setAutoRaise(true);
        swatch->setIconSize(QSize(20, 20));
        swatch->setToolTip(tr("Select this picked color."));
        swatch->setAccessibleName(tr("Picked color %1").arg(i + 1));
        QObject::connect(swatch, &QToolButton::clicked, this, [this, i] {
            if (const auto edit = openCameraRawEdit(*session_);
                edit && (edit->cameraRawPointIndex != i || !edit->cameraRawPointChosen)) {
                edit->cameraRawPointIndex = i;
                edit->cameraRawPointChosen = true;
                cameraRawEditChanged(*session_);
            }
            refresh();
        });
        header->addWidget(swatch);
        pointSwatches_.push_back(swatch);
    }
    header->addStretch(1);

    // The selected colour's shifts and reaches.
    auto* rows = new QWidget(page);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(8);
    using Kind = CameraRawSliderTrack::Kind;
    struct PointRow {
        const char* label;
        double CameraRawPointColor::*field;
        double low, high, reset;
        Kind track;
        const char* help;
    };
    static const std::array<PointRow, 6> table = {{
        {QT_TR_NOOP("Hue Shift"), &CameraRawPointColor::hueShift, -100, 100, 0, Kind::hue,
         QT_TR_NOOP("Shifts the picked color around the color wheel.")},
        {QT_TR_NOOP("Saturation Shift"), &CameraRawPointColor::saturationShift, -100, 100, 0, Kind::saturation,
         QT_TR_NOOP("Makes the picked color stronger or quieter.")},
        {QT_TR_NOOP("Luminance Shift"), &CameraRawPointColor::luminanceShift, -100, 100, 0, Kind::luminance,
         QT_TR_NOOP("Makes the picked color lighter or darker.")},
        {QT_TR_NOOP("Hue Range"), &CameraRawPointColor::hueRange, 5, 180, 30, Kind::plain,
         QT_TR_NOOP("How far in hue the adjustment reaches.")},
        {QT_TR_NOOP("Saturation Range"), &CameraRawPointColor::saturationRange, 0.05, 1, 0.4, Kind::plain,
         QT_TR_NOOP("How far in saturation the adjustment reaches.")},
        {QT_TR_NOOP("Luminance Range"), &CameraRawPointColor::luminanceRange, 0.05, 1, 0.4, Kind::plain,
         QT_TR_NOOP("How far in brightness the adjustment reaches.")},
    }};
    // The selected colour, or none while the selection is outside the list
    // (the rows are hidden then and keep what they showed).
    const auto selected = [this]() -> std::optional<CameraRawPointColor> {
        const FilterSettings settings = current();
        const auto& points = settings.cameraRaw.mixer.points;
        const int i = selectedPointIndex();
        if (i < 0 || size_t(i) >= points.size()) return std::nullopt;
        return points[size_t(i)];
    };
    for (const PointRow& spec : table) {
        const auto field = spec.field;
        const Kind track = spec.track;
        pointSliders_.push_back(addSliderLine(
            rowColumn, tr(spec.label), 110, tr(spec.help), spec.low, spec.high,
            [selected, field]() -> std::optional<double> {
                const auto p = selected();
                return p ? std::optional((*p).*field) : std::nullopt;
            },
            [this, field](double v) {
                setPointColor(selectedPointIndex(), [&](CameraRawPointColor& p) { p.*field = v; });
            },
            spec.reset,
            [selected, track]() -> std::optional<CameraRawSliderTrack> {
                const auto p = selected();
                return p ? std::optional(CameraRawSliderTrack::of(track, p->hue)) : std::nullopt;
            }));
    }
    pointVisualize_ = new QCheckBox(tr("Visualize Range"), rows);
    pointVisualize_->setToolTip(tr("Dims the picture outside this color's range. It is not kept when you press OK."));
    pointVisualize_->setAccessibleName(tr("Visualize Range"));
    QObject::connect(pointVisualize_, &QCheckBox::clicked, this, [this](bool on) {
        setPointColor(selectedPointIndex(), [on](CameraRawPointColor& p) { p.visualize = on; });
    });
    rowColumn->addWidget(pointVisualize_);
    column->addWidget(rows);

    refreshers_.push_back([this, rows] {
        const auto edit = openCameraRawEdit(*session_);
        const FilterSettings settings = current();
        const auto& points = settings.cameraRaw.mixer.points;
        const int selected = selectedPointIndex();
        for (size_t i = 0; i < pointSwatches_.size(); ++i) {
            QToolButton* swatch = pointSwatches_[i];
            swatch->setVisible(i < points.size());
            if (i >= points.size()) continue;
            const CameraRawPointColor& p = points[i];
            QPixmap dot(40, 40);
            dot.setDevicePixelRatio(2);
            dot.fill(Qt::transparent);
            QPainter painter(&dot);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromHsvF(float(std::clamp(p.hue / 360, 0.0, 1.0)),
                                              float(std::clamp(p.saturation, 0.0, 1.0)),
                                              float(std::clamp(p.luminance, 0.0, 1.0))));
            painter.drawEllipse(QRectF(2, 2, 16, 16));
            if (edit && selected == int(i)) {
                painter.setPen(QPen(colors::handle, 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(QRectF(1, 1, 18, 18));
            }
            painter.end();
            swatch->setIcon(QIcon(dot));
        }
        const bool inList = selected >= 0 && size_t(selected) < points.size();
        rows->setVisible(inList);
        pointVisualize_->setChecked(inList && points[size_t(selected)].visualize);
    });
    return page;
}

namespace {

struct CurvePreset {
    const char* title;
    CameraRawCurve points;
};

const std::array<CurvePreset, 4>& curvePresets()
{
    static const std::array<CurvePreset, 4> presets = {{
        {"Custom", {}},
        {"Linear", {{0, 0}, {1, 1}}},
        {"Medium Contrast", {{0, 0}, {0.25, 0.18}, {0.75, 0.82}, {1, 1}}},
        {"Strong Contrast", {{0, 0}, {0.25, 0.10}, {0.75, 0.90}, {1, 1}}},
    }};
    return presets;
}

int curvePresetOf(const CameraRawCurve& points)
{
    for (size_t i = 1; i < curvePresets().size(); ++i) {
        const CameraRawCurve& p = curvePresets()[i].points;
        if (p.size() == points.size() &&
            std::equal(p.begin(), p.end(), points.begin(), [](const CurvePoint& a, const CurvePoint& b) {
                return a.x == b.x && a.y == b.y;
            }))
            return int(i);
    }
    return 0;
}

} // namespace

// The drawn curve: the parametric curve with its three dividers, or the
// channel's point curve with its points; its gestures go to the controls.
class CameraRawCurveArea final : public QWidget {
    Q_OBJECT
public:
    explicit CameraRawCurveArea(CameraRawControls* controls, QWidget* parent)
        : QWidget(parent), controls_(controls)
    {
        setFixedHeight(150);
        setAccessibleName(tr("Curve"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width(), h = height();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 4, 4);
        p.setClipPath(clip);
        p.fillRect(rect(), colors::pictureDim);
        p.setPen(QPen(whiteAlpha(0.25), 1));
        p.drawLine(QPointF(0, h), QPointF(w, 0));
        const auto stroke = [&](const auto& values) {
            const size_t n = values.size();
            if (n == 0) return;
            const double d = double(std::max<size_t>(n, 2) - 1);
            QPolygonF line;
            for (size_t k = 0; k < n; ++k) line << QPointF(double(k) / d * w, (1 - double(values[k])) * h);
            p.setPen(QPen(colors::handle, 1.5));
            p.drawPolyline(line);
        };
        const CameraRawCurveSettings curve = controls_->current().cameraRaw.curve;
        if (controls_->curveOnParametricPage()) {
            std::array<double, 64> samples{};
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = parametricCurve(curve, double(i) / 63);
            stroke(samples);
            p.setPen(QPen(colors::handle, 3));
            for (double split : {curve.shadowSplit, curve.darkSplit, curve.lightSplit})
                p.drawLine(QPointF(split / 100 * w, h - 8), QPointF(split / 100 * w, h));
            return;
        }
        const CameraRawCurve points = controls_->curvePoints();
        stroke(pointCurveTable(points));
        p.setPen(Qt::NoPen);
        for (size_t i = 0; i < points.size(); ++i) {
            const bool selected = controls_->curveSelected_ == int(i);
            p.setBrush(selected ? colors::accent : colors::handle);
            p.drawEllipse(QPointF(points[i].x * w, (1 - points[i].y) * h), 4, 4);
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        start_ = event->position();
        pressed_ = true;
        controls_->beginCurveDrag(start_, start_, QSizeF(size()));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (pressed_) controls_->beginCurveDrag(start_, event->position(), QSizeF(size()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !pressed_) return;
        pressed_ = false;
        controls_->endCurveDrag();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) controls_->removeCurvePointNear(event->position(), QSizeF(size()));
    }

private:
    CameraRawControls* controls_;
    QPointF start_;
    bool pressed_ = false;
};

bool CameraRawControls::curveOnParametricPage() const
{
    const auto edit = openCameraRawEdit(*session_);
    return edit && edit->cameraRawCurvePage == CameraRawCurvePage::parametric;
}

CameraRawPointChannel CameraRawControls::curveChannel() const
{
    const auto edit = openCameraRawEdit(*session_);
    return edit ? edit->cameraRawPointChannel : CameraRawPointChannel::rgb;
}

CameraRawCurve CameraRawControls::curvePoints() const { return current().cameraRaw.curve.points(curveChannel()); }

void CameraRawControls::writeCurvePoints(const CameraRawCurve& points)
{
    FilterSettings settings = current();
    settings.cameraRaw.curve.points(curveChannel()) = points;
    write(settings);
}

void CameraRawControls::beginCurveDrag(QPointF start, QPointF now, QSizeF size)
{
    const double w = std::max(1.0, size.width()), h = std::max(1.0, size.height());
    const CameraRawCurveSettings curve = current().cameraRaw.curve;
    if (!curveDrag_) {
        if (curveOnParametricPage()) {
            const double p = start.x() / w * 100;
            if (start.y() > size.height() - 18) {
                int nearest = std::abs(curve.shadowSplit - p) > std::abs(curve.darkSplit - p) ? 1 : 0;
                const double taken = std::abs((nearest == 0 ? curve.shadowSplit : curve.darkSplit) - p);
                if (std::abs(curve.lightSplit - p) < taken) nearest = 2;
                curveDrag_ = CurveDrag{CurveDrag::divider, nearest};
            } else {
                double CameraRawCurveSettings::*field = p < curve.shadowSplit ? &CameraRawCurveSettings::shadows
                                                        : p < curve.darkSplit ? &CameraRawCurveSettings::darks
                                                        : p < curve.lightSplit ? &CameraRawCurveSettings::lights
                                                                               : &CameraRawCurveSettings::highlights;
                curveDrag_ = CurveDrag{CurveDrag::region, 0, field, curve.*field};
            }
        } else {
            CameraRawCurve points = curvePoints();
            const double px = start.x() / w, py = 1 - start.y() / h;
            std::optional<size_t> hit;
            double best = 0;
            for (size_t i = 0; i < points.size(); ++i) {
                const double d = std::hypot(points[i].x - px, points[i].y - py);
                if (!hit || d < best) hit = i, best = d;
            }
            if (hit && best < 0.055) {
                curveSelected_ = int(*hit);
                curveDrag_ = CurveDrag{CurveDrag::point, int(*hit)};
            } else if (points.size() < 16 && px > 0.01 && px < 0.99 &&
                       std::none_of(points.begin(), points.end(),
                                    [px](const CurvePoint& q) { return std::abs(q.x - px) <= 0.01; })) {
                const CurvePoint added{px, std::clamp(py, 0.0, 1.0)};
                points.push_back(added);
                std::stable_sort(points.begin(), points.end(),
                                 [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
                writeCurvePoints(points);
                const auto at = std::find_if(points.begin(), points.end(),
                                             [&](const CurvePoint& q) { return q.x == added.x && q.y == added.y; });
                if (at != points.end()) {
                    curveSelected_ = int(at - points.begin());
                    curveDrag_ = CurveDrag{CurveDrag::point, *curveSelected_};
                } else {
                    curveSelected_.reset();
                }
            }
        }
    }
    if (!curveDrag_) {
        refresh();
        return;
    }
    switch (curveDrag_->kind) {
    case CurveDrag::region: {
        const double v = std::clamp(curveDrag_->start + (now.y() - start.y()) / h * -200, -100.0, 100.0);
        FilterSettings settings = current();
        settings.cameraRaw.curve.*(curveDrag_->field) = std::round(v);
        write(settings);
        break;
    }
    case CurveDrag::divider: {
        const double p = std::clamp(now.x() / w * 100, 2.0, 98.0);
        FilterSettings settings = current();
        CameraRawCurveSettings& c = settings.cameraRaw.curve;
        if (curveDrag_->index == 0) c.shadowSplit = std::min(p, c.darkSplit - 2);
        else if (curveDrag_->index == 1) c.darkSplit = std::min(std::max(p, c.shadowSplit + 2), c.lightSplit - 2);
        else c.lightSplit = std::max(p, c.darkSplit + 2);
        write(settings);
        break;
    }
    case CurveDrag::point: {
        const CameraRawCurve points = curvePoints();
        const size_t i = size_t(curveDrag_->index);
        if (i < points.size()) writeCurvePoints(draggingCurvePoint(points, i, now.x() / w, 1 - now.y() / h));
        break;
    }
    }
    refresh();
}

void CameraRawControls::endCurveDrag()
{
    curveDrag_.reset();
    refresh();
}

void CameraRawControls::removeCurvePointNear(QPointF at, QSizeF size)
{
    const auto edit = openCameraRawEdit(*session_);
    if (!edit || edit->cameraRawCurvePage != CameraRawCurvePage::point) return;
    CameraRawCurve points = curvePoints();
    if (points.size() < 3) return;
    const double x0 = at.x() / std::max(1.0, size.width());
    size_t nearest = 1;
    for (size_t i = 2; i + 1 < points.size(); ++i)
        if (std::abs(points[i].x - x0) < std::abs(points[nearest].x - x0)) nearest = i;
    if (!(std::abs(points[nearest].x - x0) < 0.04)) return;
    points.erase(points.begin() + std::ptrdiff_t(nearest));
    curveSelected_.reset();
    writeCurvePoints(points);
    refresh();
}

void CameraRawControls::buildCurve(QVBoxLayout* content)
{
    QWidget* parent = owner(content);
    content->addLayout(segmentLine(parent, allCases<CameraRawCurvePage>(), &FilterEdit::cameraRawCurvePage,
                                   tr("Parametric lifts tonal regions. Point places anchors on the curve."), curvePages_));
    auto* channels = new QWidget(parent);
    // Another channel has other points: nothing stays chosen or dragged.
    auto* channelLine = segmentLine(parent, allCases<CameraRawPointChannel>(), &FilterEdit::cameraRawPointChannel,
                                    tr("RGB changes brightness. Red, green, and blue also shift the color."),
                                    curveChannels_, [this] { curveSelected_.reset(), curveDrag_.reset(); });
    channelLine->setContentsMargins(0, 0, 0, 0);
    channels->setLayout(channelLine);
    content->addWidget(channels);

    auto* area = new CameraRawCurveArea(this, parent);
    content->addWidget(area);
    curveArea_ = area;

    // Parametric: the four regions, top to bottom from the brightest.
    auto* regions = new QWidget(parent);
    auto* regionColumn = new QVBoxLayout(regions);
    regionColumn->setContentsMargins(0, 0, 0, 0);
    regionColumn->setSpacing(8);
    // The curve's rows write the slider's value as it is, touch no Alt display
    // and reset only from the knob.
    using K = CameraRawCurveSettings;
    const RowStyle curveStyle{CameraRawAltDisplay::untouched, false, 0};
    curveRows_ = addRows(regionColumn,
                         rowTable<K>(curvePart,
                                     {
                                         {"Highlights", &K::highlights, -100, 100, 0, tr("Lifts or lowers the brightest tones.")},
                                         {"Lights", &K::lights, -100, 100, 0, tr("Lifts or lowers the light tones.")},
                                         {"Darks", &K::darks, -100, 100, 0, tr("Lifts or lowers the dark tones.")},
                                         {"Shadows", &K::shadows, -100, 100, 0, tr("Lifts or lowers the darkest tones.")},
                                     },
                                     curveStyle));
    for (CameraRawSliderRow* r : curveRows_) r->valueRow()->field()->setFixedWidth(48);
    content->addWidget(regions);

    // Point: the selected point's readout, the presets, Refine Saturation.
    auto* pointPage = new QWidget(parent);
    auto* pointColumn = new QVBoxLayout(pointPage);
    pointColumn->setContentsMargins(0, 0, 0, 0);
    pointColumn->setSpacing(8);
    curveReadout_ = new QLabel(pointPage);
    curveReadout_->setToolTip(tr("Input and output of the selected curve point."));
    curveReadout_->setAccessibleName(tr("Selected point"));
    QFont caption = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The panel's font is set in pixels (its point size reads -1): take the size it comes out at.
    caption.setPointSizeF(QFontInfo(font()).pointSizeF() * 0.85);
    curveReadout_->setFont(caption);
    curveReadout_->setStyleSheet(QStringLiteral("color: %1").arg(colors::secondaryText.name(QColor::HexArgb)));
    pointColumn->addWidget(curveReadout_);
    auto* presetLine = new QHBoxLayout;
    auto* presetLabel = new QLabel(tr("Preset"), pointPage);
    presetLine->addWidget(presetLabel);
    curvePreset_ = new QComboBox(pointPage);
    for (const CurvePreset& preset : curvePresets()) curvePreset_->addItem(tr(preset.title));
    curvePreset_->setToolTip(tr("Replaces this curve with a straight line or a contrast curve."));
    curvePreset_->setAccessibleName(tr("Preset"));
    presetLabel->setBuddy(curvePreset_);
    QObject::connect(curvePreset_, &QComboBox::activated, this, [this](int index) {
        if (index > 0 && index < int(curvePresets().size())) writeCurvePoints(curvePresets()[size_t(index)].points);
        refresh();
    });
    presetLine->addWidget(curvePreset_);
    presetLine->addStretch(1);
    pointColumn->addLayout(presetLine);
    refineSaturation_ =
        addRows(pointColumn, rowTable<K>(curvePart,
                                         {{"Refine Saturation", &K::refineSaturation, -100, 100, 0,
                                           tr("How much the curve also changes color strength. Zero matches the usual "
                                              "curve; lower keeps it to brightness, higher adds more color.")}},
                                         curveStyle))
            .front();
    refineSaturation_->valueRow()->field()->setFixedWidth(48);
    // The label is longer than the others: it keeps its whole text.
    ValueRow* refineRow = refineSaturation_->valueRow();
    refineRow->setLabelWidth(std::max(96, refineRow->label()->sizeHint().width()));
    content->addWidget(pointPage);

    curveTarget_ = addTargetButton(content, tr("Drag on the picture to move the curve for the tone under the pointer."),
                                   &FilterEdit::targetsCameraRawCurve, &FilterEdit::targetsCameraRawMixer);

    refreshers_.push_back([this, channels, regions, pointPage] {
        const auto edit = openCameraRawEdit(*session_);
        const bool parametric = curveOnParametricPage();
        const CameraRawPointChannel channel = curveChannel();
        for (size_t i = 0; i < curvePages_.size(); ++i) curvePages_[i]->setChecked(int(i) == (parametric ? 0 : 1));
        for (size_t i = 0; i < curveChannels_.size(); ++i) curveChannels_[i]->setChecked(int(i) == int(channel));
        channels->setVisible(edit && !parametric);
        regions->setVisible(parametric);
        pointPage->setVisible(!parametric);
        curveArea_->setToolTip(parametric ? tr("Drag up or down to lift or lower those tones. Drag a divider along the "
                                               "bottom to change which tones each region covers.")
                                          : tr("Drag a point. Click to add one. Double-click a point to remove it."));
        curveArea_->update();
        const CameraRawCurve points = curvePoints();
        const bool shows = curveSelected_ && *curveSelected_ >= 0 && size_t(*curveSelected_) < points.size();
        curveReadout_->setVisible(shows);
        if (shows) {
            const CurvePoint& q = points[size_t(*curveSelected_)];
            curveReadout_->setText(tr("In %1   Out %2").arg(std::lround(q.x * 255)).arg(std::lround(q.y * 255)));
        }
        curvePreset_->setCurrentIndex(curvePresetOf(points));
        refineSaturation_->setVisible(edit && channel == CameraRawPointChannel::rgb);
        const bool targeting = edit && edit->targetsCameraRawCurve;
        curveTarget_->setChecked(targeting);
        curveTarget_->setIcon(symbolIcon(Symbol::circleDotted, targeting ? colors::accent : colors::secondaryText));
    });
}

QString cameraRawProcessDescription(CameraRawProcessVersion version)
{
    switch (version) {
    case CameraRawProcessVersion::version1:
        return CameraRawControls::tr(
            "Earliest response. Hue, saturation, and shadow tint move about half as far as Version 6.");
    case CameraRawProcessVersion::version2:
        return CameraRawControls::tr(
            "A little stronger than Version 1. The sliders below still fall well short of the current look.");
    case CameraRawProcessVersion::version3:
        return CameraRawControls::tr(
            "Firmer color than Version 2. Primary shifts stay gentler than the current process.");
    case CameraRawProcessVersion::version4:
        return CameraRawControls::tr(
            "The 2012 response. Calibration reaches most of the strength used by Version 6.");
    case CameraRawProcessVersion::version5:
        return CameraRawControls::tr(
            "Close to the current process, with slightly softer primary and shadow shifts.");
    case CameraRawProcessVersion::version6:
        return CameraRawControls::tr("Current default. The calibration sliders below apply at full strength.");
    }
    return {};
}

void CameraRawControls::buildCalibration(QVBoxLayout* content)
{
    using C = CameraRawCalibrationSettings;
    const auto rows = [](std::initializer_list<RowEntry<C>> entries) {
        return rowTable<C>(calibrationPart, entries, {CameraRawAltDisplay::untouched});
    };
    addPicker(content, tr("Process"),
              tr("Chooses how strongly the calibration sliders below are applied. Version 6 is the current default."),
              +[](CameraRawSettings& s) -> CameraRawProcessVersion& { return s.calibration.process; });
    auto* description = new QLabel(owner(content));
    description->setWordWrap(true);
    description->setFont(uiFont(10));
    QPalette dim = description->palette();
    dim.setColor(QPalette::WindowText, colors::secondaryText);
    description->setPalette(dim);
    content->addWidget(description);
    refreshers_.push_back([this, description] {
        const QString text = cameraRawProcessDescription(current().cameraRaw.calibration.process);
        description->setText(text);
        description->setToolTip(text);
    });
    addSubheading(content, tr("Shadows"));
    addRows(content, rows({{"Tint", &C::shadowTint, -100, 100, 0, tr("Adds green or magenta to the darkest tones.")}}));
    addSubheading(content, tr("Red Primary"));
    addRows(content, rows({{"Hue", &C::redHue, -100, 100, 0, tr("Shifts how red is interpreted.")},
                           {"Saturation", &C::redSaturation, -100, 100, 0, tr("Strengthens or weakens the red primary.")}}));
    addSubheading(content, tr("Green Primary"));
    addRows(content, rows({{"Hue", &C::greenHue, -100, 100, 0, tr("Shifts how green is interpreted.")},
                           {"Saturation", &C::greenSaturation, -100, 100, 0,
                            tr("Strengthens or weakens the green primary.")}}));
    addSubheading(content, tr("Blue Primary"));
    addRows(content, rows({{"Hue", &C::blueHue, -100, 100, 0, tr("Shifts how blue is interpreted.")},
                           {"Saturation", &C::blueSaturation, -100, 100, 0,
                            tr("Strengthens or weakens the blue primary.")}}));
}

void CameraRawControls::refresh()
{
    const auto& edit = filterState(*session_).filterEdit.get();
    CameraRawScopeHeaderState state;
    if (edit) {
        state.scope = edit->cameraRawScope;
        state.mode = edit->cameraRawScopeMode;
        state.readout = edit->cameraRawReadout;
        state.showsShadowClipping = edit->showsShadowClipping;
        state.showsHighlightClipping = edit->showsHighlightClipping;
    }
    header_->showState(state);

    const CameraRawSettings settings = current().cameraRaw;
    for (CameraRawSection section : allSections) {
        const Block& block = blocks_[size_t(section)];
        const bool open = isExpanded(section);
        auto* disclosure = static_cast<QToolButton*>(block.disclosure);
        disclosure->setIcon(symbolIcon(open ? Symbol::chevronDown : Symbol::chevronRight, colors::secondaryText));
        block.content->setVisible(open);
        const bool active = isCameraRawSectionActive(section, settings);
        block.eye->setVisible(active);
        const bool shown = edit ? (*edit).*cameraRawSectionFlag(section) : true;
        const QString title = cameraRawSectionTitle(section);
        block.eye->setIcon(symbolIcon(shown ? Symbol::eye : Symbol::eyeSlash, colors::secondaryText));
        block.eye->setToolTip(shown ? tr("Hide %1 in the preview").arg(title) : tr("Show %1 in the preview").arg(title));
        block.eye->setAccessibleName(shown ? tr("Hide %1").arg(title) : tr("Show %1").arg(title));
    }
    for (CameraRawSliderRow* r : rows_) r->refresh();
    for (const auto& refreshPart : refreshers_) refreshPart();
}

// Alt released: the clipping view and the sharpening mask a slider turned on end.
bool CameraRawControls::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt && !key->isAutoRepeat()) endCameraRawAltDisplays(*session_);
    }
    return QWidget::eventFilter(watched, event);
}

void CameraRawControls::showEvent(QShowEvent* event)
{
    if (!monitorsAlt_) {
        qApp->installEventFilter(this);
        monitorsAlt_ = true;
    }
    QWidget::showEvent(event);
}

void CameraRawControls::hideEvent(QHideEvent* event)
{
    if (monitorsAlt_) {
        qApp->removeEventFilter(this);
        monitorsAlt_ = false;
    }
    QWidget::hideEvent(event);
}

void installCameraRawControls()
{
    installFilterGroupMaker(FilterKind::cameraRaw, [](const std::shared_ptr<EditorSession>& session, QWidget* parent) {
        return new CameraRawControls(session, parent);
    });
}

} // namespace lv::ui

#include "CameraRawControls.moc"
