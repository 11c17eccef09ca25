#include "ui/filters/FilterPanel.h"

#include "adjustments/AdjustmentState.h"
#include "canvas/TextFieldFocus.h"
#include "color/ColorPalette.h"
#include "color/ColorState.h"
#include "filters/FilterCommands.h"
#include "session/EditorSession.h"
#include "ui/filters/FilterControls.h"
#include "ui/widgets/CanvasFocus.h"
#include "ui/widgets/DialogColorSwatch.h"
#include "ui/widgets/FloatingPanel.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QKeyEvent>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cmath>

namespace lv::ui {

namespace {

// A double-click on a row's label or slider knob puts its value back.
class ResetOnDoubleClick final : public QObject {
    Q_OBJECT
public:
    ResetOnDoubleClick(QWidget* target, std::function<void()> reset) : QObject(target), reset_(std::move(reset))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        reset_();
        return true;
    }

private:
    std::function<void()> reset_;
};

// The Gradient Map's two stops as a bar, from the colour of the darkest
// tones to that of the brightest.
class GradientBar final : public QWidget {
    Q_OBJECT
public:
    explicit GradientBar(QWidget* parent) : QWidget(parent) { setFixedHeight(20); }
    void setColours(const QColor& from, const QColor& to)
    {
        from_ = from, to_ = to;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, from_);
        gradient.setColorAt(1, to_);
        painter.setPen(QPen(colors::divider, 1));
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }

private:
    QColor from_, to_;
};

QColor qColorOf(const AdjustmentColor& c)
{
    const AdjustmentColor v = c.clamped();
    return QColor::fromRgbF(float(v.red), float(v.green), float(v.blue));
}

QString rgbText(const QColor& c) { return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

// The painted track of a slider that carries one.
QString trackStyle(const SliderTrack& track)
{
    QColor from, to;
    switch (track.kind) {
    case SliderTrack::Kind::plain: return {};
    case SliderTrack::Kind::luminance:
        from = QColor::fromHsvF(float(track.hue / 360), 0.8f, 0.18f);
        to = QColor::fromHsvF(float(track.hue / 360), 0.55f, 1.0f);
        break;
    case SliderTrack::Kind::saturation:
        from = colors::trackGray;
        to = QColor::fromHsvF(float(std::fmod(std::max(track.hue, 0.0), 360.0) / 360), 1.0f, 1.0f);
        break;
    case SliderTrack::Kind::opposing:
        from = QColor::fromRgbF(float(track.from[0]), float(track.from[1]), float(track.from[2]));
        to = QColor::fromRgbF(float(track.to[0]), float(track.to[1]), float(track.to[2]));
        break;
    }
    return QStringLiteral("QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: "
                          "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }"
                          "QSlider::handle:horizontal { background: %3; width: 12px; margin: -5px 0; border-radius: 6px; }")
        .arg(rgbText(from), rgbText(to), rgbText(colors::text));
}

ValueRowSpec valueRowSpec(const FilterRowSpec& row)
{
    ValueRowSpec spec;
    spec.title = row.label;
    spec.low = row.low;
    spec.high = row.high;
    spec.decimals = row.maxDigits;
    spec.step = std::pow(10.0, -row.maxDigits);
    spec.sensitivity = row.dragPerPoint;
    spec.unit = row.unit;
    spec.logarithmic = row.scale == SliderScale::logarithmic;
    spec.keepsTypedPrecision = true;
    return spec;
}

QLabel* secondaryText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colors::secondaryText);
    label->setPalette(p);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// ---- FilterPanel ----------------------------------------------------------------------------------

FilterPanel::FilterPanel(std::shared_ptr<EditorSession> session, QWidget* parent)
    : QWidget(parent),
      session_(std::move(session)),
      watcher_(this, [this] { refresh(); }),
      pickerWatcher_(this, [this] { followPickerColour(); })
{
    setObjectName("filterPanelContent");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(24, 24, 24, 24);
    layout_->setSpacing(16);

    preview_ = new QCheckBox(tr("Preview"), this);
    preview_->setAccessibleName(tr("Preview"));
    QObject::connect(preview_, &QCheckBox::clicked, this, [this](bool on) {
        updateFilterSettings(*session_, current(), on);
    });
    error_ = new QLabel(this);
    error_->setWordWrap(true);
    error_->setAccessibleName(tr("Preview error"));
    QPalette warning = error_->palette();
    warning.setColor(QPalette::WindowText, colors::warning);
    error_->setPalette(warning);
    note_ = secondaryText(tr("Limited to the selection"), this);
    note_->setAccessibleName(note_->text());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);

    auto* bar = new QHBoxLayout;
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setAccessibleName(tr("Cancel"));
    cancel_->setAutoDefault(false);
    ok_ = new QPushButton(tr("OK"), this);
    ok_->setAccessibleName(tr("OK"));
    ok_->setDefault(true);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);
    progress_->setFixedSize(16, 16);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(tr("Working"));
    progressText_ = secondaryText({}, this);
    progressText_->setWordWrap(false);
    bar->addWidget(cancel_);
    bar->addStretch(1);
    bar->addWidget(progress_);
    bar->addWidget(progressText_);
    bar->addWidget(ok_);
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    QObject::connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });

    setFocusPolicy(Qt::StrongFocus);

    layout_->addWidget(preview_);
    layout_->addWidget(error_);
    layout_->addWidget(note_);
    layout_->addWidget(divider);
    layout_->addLayout(bar);

    FilterState& filters = filterState(*session_);
    watcher_.watch(filters.filterEdit.changed());
    watcher_.watch(session_->project.document.changed());
    watcher_.watch(adjustmentState(*session_).adjustmentOriginal.changed());
    pickerWatcher_.watch(colorState(*session_).colorPicker.changed());
    if (const auto& picker = colorState(*session_).colorPicker.get()) {
        pickerWatcher_.watch(picker->hsb.changed());
        const PaletteColor c = picker->hsb.get().paletteColor();
        pickerColour_ = std::array<double, 3>{c.red, c.green, c.blue};
    }
    refresh();
}

FilterPanel::~FilterPanel()
{
    // The controls refer to the session, which may end with the panel: they go first.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

FilterSettings FilterPanel::current() const
{
    const auto& edit = filterState(*session_).filterEdit.get();
    return edit ? edit->settings : FilterSettings{};
}

bool FilterPanel::previewFlag() const
{
    const auto& edit = filterState(*session_).filterEdit.get();
    return edit ? edit->preview : true;
}

void FilterPanel::write(const std::function<void(FilterSettings&)>& change)
{
    FilterSettings settings = current();
    change(settings);
    updateFilterSettings(*session_, settings, previewFlag());
}

void FilterPanel::keyPressEvent(QKeyEvent* event)
{
    // As a dialog's: Return applies and Escape cancels when no control took
    // the key (an open list takes both, a field's Return only takes the number).
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (QWidget* field = focusedTextField(); field && isAncestorOf(field)) {
            setFocus();
            return;
        }
        if (ok_->isEnabled()) confirm();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        if (cancel_->isEnabled()) cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FilterPanel::cancel() { cancelFilterEdit(*session_); }

void FilterPanel::confirm()
{
    // Runs on; the edit's committing flag disables the panel meanwhile.
    auto committing = commitFilterEdit(*session_);
    (void)committing;
}

void FilterPanel::refresh()
{
    const auto& edit = filterState(*session_).filterEdit.get();
    const FilterSettings settings = current();
    const FilterKind kind = edit ? edit->kind : FilterKind::gaussianBlur;

    if (!group_ || builtFor_ != kind) {
        builtFor_ = kind;
        buildGroup();
    }
    bool reshaped = false;
    for (const auto& [part, shows] : conditional_) {
        const bool visible = shows(settings);
        if (part->isVisibleTo(this) != visible) reshaped = true;
        part->setVisible(visible);
    }
    if (reshaped)
        if (QWidget* panel = window(); panel != this && panel->isVisible()) panel->adjustSize();
    for (ValueRow* row : rows_) row->refresh();
    for (const auto& refreshGroup : refreshers_) refreshGroup();

    {
        const QSignalBlocker quiet(preview_);
        preview_->setChecked(previewFlag());
    }
    const bool hasError = edit && edit->previewError;
    error_->setVisible(hasError);
    if (hasError) error_->setText(QString::fromStdString(*edit->previewError));
    const auto& document = session_->document();
    note_->setVisible(!adjustmentState(*session_).adjustmentOriginal.get() && document && document->selection);

    const bool committing = edit && edit->committing;
    const bool working = committing || (edit && edit->preparing && appliesItsPreview(kind));
    progress_->setVisible(working);
    progressText_->setVisible(working);
    progressText_->setText(committing ? tr("Applying\u2026") : tr("Working\u2026"));
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setEnabled(!committing);
    if (edit && appliesItsPreview(kind) && (edit->preparing || edit->previewError)) ok_->setEnabled(false);
}

void FilterPanel::followPickerColour()
{
    pickerWatcher_.clear();
    pickerWatcher_.watch(colorState(*session_).colorPicker.changed());
    std::optional<std::array<double, 3>> colour;
    if (const auto& picker = colorState(*session_).colorPicker.get()) {
        pickerWatcher_.watch(picker->hsb.changed());
        const PaletteColor c = picker->hsb.get().paletteColor();
        const auto byte = [](double v) { return std::round(v * 255) / 255; };
        colour = std::array<double, 3>{byte(c.red), byte(c.green), byte(c.blue)};
    }
    if (colour == pickerColour_) return;
    pickerColour_ = colour;
    // Each acts only when the open picker aims at its own filter's colour.
    applyPickerToGradientMap(*session_);
    applyPickerColorToVignette(*session_);
    applyPickerColorToDither(*session_);
}

void FilterPanel::buildGroup()
{
    delete group_;
    rows_.clear();
    refreshers_.clear();
    conditional_.clear();
    group_ = new QWidget(this);
    group_->setObjectName("filterGroup");
    auto* column = new QVBoxLayout(group_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    layout_->insertWidget(0, group_);

    const auto& edit = filterState(*session_).filterEdit.get();
    const FilterKind kind = edit ? edit->kind : FilterKind::gaussianBlur;
    const FilterSettings settings = current();
    const std::weak_ptr<EditorSession> weakSession = session_;
    FilterState& filters = filterState(*session_);

    // The numeric rows, bound to their fields; taken in order by the layout below.
    std::vector<FilterRowSpec> specs = filterRows(kind);
    size_t nextRow = 0;
    const auto addRow = [&](QBoxLayout* into) {
        if (nextRow >= specs.size()) return;
        const FilterRowSpec spec = specs[nextRow++];
        auto* row = new ValueRow(valueRowSpec(spec), group_);
        row->bind({[this, spec] { return spec.get(current()); },
                   [this, spec](double v) { write([&](FilterSettings& s) { spec.set(s, v); }); },
                   {},
                   {},
                   {&filters.filterEdit.changed()}});
        if (spec.track) {
            const auto reset = [this, spec] {
                const FilterSettings defaults;
                write([&](FilterSettings& s) { spec.set(s, spec.get(defaults)); });
            };
            new ResetOnDoubleClick(row->label(), reset);
            new ResetOnDoubleClick(row->slider(), reset);
            row->slider()->setStyleSheet(trackStyle(*spec.track));
            row->slider()->setToolTip(spec.help);
            if (spec.track->hueFromTint)
                refreshers_.push_back([this, row, track = *spec.track] {
                    SliderTrack tinted = track;
                    tinted.hue = current().blackWhite.tintHue;
                    row->slider()->setStyleSheet(trackStyle(tinted));
                });
        } else if (!spec.help.isEmpty()) {
            row->setToolTip(spec.help);
        }
        if (spec.shown) conditional_.emplace_back(row, spec.shown);
        rows_.push_back(row);
        into->addWidget(row);
    };
    // A Dither element shows while its style has it.
    const auto whileDither = [&](QWidget* part, DitherElement element) {
        conditional_.emplace_back(part, [element](const FilterSettings& s) {
            const auto shown = ditherElements(s.dither);
            return std::find(shown.begin(), shown.end(), element) != shown.end();
        });
    };
    const auto toggle = [&](const QString& title, const QString& help, std::function<bool(const FilterSettings&)> get,
                            std::function<void(FilterSettings&, bool)> set) {
        auto* box = new QCheckBox(title, group_);
        box->setAccessibleName(title);
        box->setToolTip(help);
        QObject::connect(box, &QCheckBox::clicked, this, [this, set](bool on) {
            write([&](FilterSettings& s) { set(s, on); });
        });
        refreshers_.push_back([this, box, get] {
            const QSignalBlocker quiet(box);
            box->setChecked(get(current()));
        });
        column->addWidget(box);
        return box;
    };
    const auto swatch = [&](const QString& title, const QString& help, std::function<void(EditorSession&)> open,
                            std::function<void(EditorSession&)> apply, std::function<AdjustmentColor(const FilterSettings&)> get) {
        auto* button = new DialogColorSwatch(weakSession, title, help, ColorSwatchRoute{std::move(open), std::move(apply)}, group_);
        refreshers_.push_back([this, button, get] { button->setColor(get(current())); });
        return button;
    };
    const auto picker = [&](const QString& title, const std::vector<QString>& items, const std::vector<int>& separatorsBefore,
                            std::function<int(const FilterSettings&)> get, std::function<void(FilterSettings&, int)> set) {
        auto* holder = new QWidget(group_);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(new QLabel(title, holder));
        auto* box = new QComboBox(holder);
        box->setAccessibleName(title);
        for (size_t i = 0; i < items.size(); ++i) {
            if (std::find(separatorsBefore.begin(), separatorsBefore.end(), int(i)) != separatorsBefore.end())
                box->insertSeparator(box->count());
            box->addItem(items[i], int(i));
        }
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        QObject::connect(box, &QComboBox::activated, this, [this, box, set](int index) {
            const int value = box->itemData(index).toInt();
            write([&](FilterSettings& s) { set(s, value); });
        });
        refreshers_.push_back([this, box, get] {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(box->findData(get(current())));
        });
        line->addWidget(box);
        line->addStretch(1);
        column->addWidget(holder);
        return box;
    };

    switch (kind) {
    case FilterKind::addNoise: {
        addRow(column);
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        line->addWidget(new QLabel(tr("Distribution"), group_));
        auto* choices = new QButtonGroup(group_);
        for (bool gaussian : {false, true}) {
            auto* segment = new QPushButton(gaussian ? tr("Gaussian") : tr("Uniform"), group_);
            segment->setCheckable(true);
            segment->setAutoDefault(false);
            segment->setStyleSheet(segmentedButtonsStyle());
            segment->setAccessibleName(segment->text());
            choices->addButton(segment, gaussian);
            line->addWidget(segment);
            QObject::connect(segment, &QPushButton::clicked, this, [this, gaussian] {
                write([&](FilterSettings& s) { s.gaussian = gaussian; });
            });
            refreshers_.push_back([this, segment, gaussian] {
                const QSignalBlocker quiet(segment);
                segment->setChecked(current().gaussian == gaussian);
            });
        }
        line->addStretch(1);
        column->addLayout(line);
        toggle(tr("Monochromatic"), {}, [](const FilterSettings& s) { return s.monochromatic; },
               [](FilterSettings& s, bool on) { s.monochromatic = on; });
        break;
    }
    case FilterKind::lensCorrection: {
        addRow(column);
        column->addWidget(secondaryText(
            tr("Positive straightens lines that bow outward (barrel); negative, lines that bow inward (pincushion)."), group_));
        break;
    }
    case FilterKind::vignette: {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* label = new QLabel(tr("Color"), group_);
        label->setFixedWidth(95);
        line->addWidget(label);
        line->addWidget(swatch(tr("Vignette Color"), tr("Choose the vignette color"),
                               [](EditorSession& s) { openVignetteColorPicker(s); },
                               [](EditorSession& s) { applyPickerColorToVignette(s); },
                               [](const FilterSettings& s) { return s.vignetteColor; }));
        line->addStretch(1);
        column->addLayout(line);
        while (nextRow < specs.size()) addRow(column);
        break;
    }
    case FilterKind::colorBalance: {
        for (const char* section : {"Shadows", "Midtones", "Highlights"}) {
            column->addWidget(heading(tr(section), group_));
            for (int i = 0; i < 3; ++i) addRow(column);
        }
        toggle(tr("Preserve Luminosity"), tr("Put each pixel's brightness back afterwards, so only the color moves"),
               [](const FilterSettings& s) { return s.colorBalance.preserveLuminosity; },
               [](FilterSettings& s, bool on) { s.colorBalance.preserveLuminosity = on; });
        break;
    }
    case FilterKind::blackWhite: {
        for (int i = 0; i < 6; ++i) addRow(column);
        toggle(tr("Tint"), tr("Color the result while keeping its tones, for a sepia or a cyanotype"),
               [](const FilterSettings& s) { return s.blackWhite.tint; },
               [](FilterSettings& s, bool on) { s.blackWhite.tint = on; });
        while (nextRow < specs.size()) addRow(column);
        break;
    }
    case FilterKind::gradientMap: {
        auto* bar = new GradientBar(group_);
        column->addWidget(bar);
        refreshers_.push_back([this, bar] {
            const GradientMapSettings g = current().gradientMap;
            bar->setColours(qColorOf(g.reversed ? g.highlights : g.shadows), qColorOf(g.reversed ? g.shadows : g.highlights));
        });
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        for (bool highlights : {false, true}) {
            line->addWidget(swatch(highlights ? tr("Highlights color") : tr("Shadows color"),
                                   highlights ? tr("Choose the highlights color") : tr("Choose the shadows color"),
                                   [highlights](EditorSession& s) { openGradientMapColorPicker(s, highlights); },
                                   [](EditorSession& s) { applyPickerToGradientMap(s); },
                                   [highlights](const FilterSettings& s) {
                                       return highlights ? s.gradientMap.highlights : s.gradientMap.shadows;
                                   }));
            line->addWidget(new QLabel(highlights ? tr("Highlights") : tr("Shadows"), group_));
            if (!highlights) line->addSpacing(12);
        }
        line->addStretch(1);
        column->addLayout(line);
        toggle(tr("Reverse"), {}, [](const FilterSettings& s) { return s.gradientMap.reversed; },
               [](FilterSettings& s, bool on) { s.gradientMap.reversed = on; });
        break;
    }
    case FilterKind::dither: {
        std::vector<QString> styles;
        for (DitherStyle style : allDitherStyles) styles.push_back(QString::fromUtf8(rawValue(style).data(), qsizetype(rawValue(style).size())));
        // Every element once, in the group's order; each shows while the style has it.
        picker(tr("Style"), styles, {2, 5, 8}, [](const FilterSettings& s) { return int(s.dither.style); },
               [](FilterSettings& s, int v) { s.dither.style = DitherStyle(v); });
        for (int i = 0; i < 8; ++i) addRow(column); // pixel size up to angle
        {
            auto* holder = new QWidget(group_);
            auto* line = new QHBoxLayout(holder);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(10);
            line->addWidget(new QLabel(tr("Characters"), holder));
            auto* text = new QLineEdit(holder);
            text->setAccessibleName(tr("Characters"));
            text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            line->addWidget(text, 1);
            holder->setToolTip(
                tr("The characters to draw with, in any order: each spot gets the one whose ink best matches its tone"));
            column->addWidget(holder);
            whileDither(holder, DitherElement::characters);
            QObject::connect(text, &QLineEdit::textEdited, this, [this](const QString& typed) {
                write([&](FilterSettings& s) { s.dither.characters = typed.toStdString(); });
            });
            refreshers_.push_back([this, text] {
                // What a person is typing stays while it reads as the stored text.
                const std::string& stored = current().dither.characters;
                if (text->hasFocus() && clampedDitherCharacters(text->text().toStdString()) == stored) return;
                const QSignalBlocker quiet(text);
                text->setText(QString::fromStdString(stored));
            });
        }
        while (nextRow < specs.size()) addRow(column); // tones up to contrast
        picker(tr("Colors"), {tr("Black & White"), tr("Two Colors"), tr("Original")}, {},
               [](const FilterSettings& s) { return int(s.dither.colors); },
               [](FilterSettings& s, int v) { s.dither.colors = DitherColors(v); });
        {
            auto* holder = new QWidget(group_);
            auto* line = new QHBoxLayout(holder);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            for (bool light : {false, true}) {
                if (light) line->addSpacing(10);
                line->addWidget(new QLabel(light ? tr("Light") : tr("Dark"), holder));
                line->addWidget(swatch(light ? tr("Light Color") : tr("Dark Color"),
                                       light ? tr("Choose the light color") : tr("Choose the dark color"),
                                       [light](EditorSession& s) { openDitherColorPicker(s, light); },
                                       [](EditorSession& s) { applyPickerColorToDither(s); },
                                       [light](const FilterSettings& s) { return light ? s.dither.light : s.dither.dark; }));
            }
            line->addStretch(1);
            column->addWidget(holder);
            whileDither(holder, DitherElement::swatches);
        }
        QComboBox* shape = picker(tr("Pixel Shape"), {tr("Square"), tr("Dot")}, {},
                                  [](const FilterSettings& s) { return int(s.dither.pixelShape); },
                                  [](FilterSettings& s, int v) { s.dither.pixelShape = DitherPixelShape(v); });
        shape->parentWidget()->setToolTip(
            tr("Draw each chunky pixel as a solid square, or as a round dot like a dot-matrix screen"));
        whileDither(shape->parentWidget(), DitherElement::pixelShape);
        QCheckBox* lightOnDark =
            toggle(tr("Light on Dark"), tr("Draw the marks for the light tones on the dark color, like a glowing screen"),
                   [](const FilterSettings& s) { return s.dither.lightOnDark; },
                   [](FilterSettings& s, bool on) { s.dither.lightOnDark = on; });
        whileDither(lightOnDark, DitherElement::lightOnDark);
        break;
    }
    case FilterKind::removeBackground: {
        auto* text = new QLabel(tr("Hide the background behind a layer mask, keeping the foreground subjects. The pixels "
                                   "stay, so the background can be painted back at any time."),
                                group_);
        text->setWordWrap(true);
        text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        column->addWidget(text);
        // A segmented choice without a title of its own: only the segments show.
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        auto* choices = new QButtonGroup(group_);
        for (const BackgroundQuality quality : allBackgroundQualities) {
            auto* segment = new QPushButton(quality == BackgroundQuality::basic ? tr("Basic") : tr("Advanced"), group_);
            segment->setObjectName(QStringLiteral("quality") + segment->text());
            segment->setCheckable(true);
            segment->setAutoDefault(false);
            segment->setStyleSheet(segmentedButtonsStyle());
            segment->setAccessibleName(tr("Quality") + QStringLiteral(" ") + segment->text());
            segment->setToolTip(tr("Basic is quick; Advanced refines the mask against the layer's own detail, for hair and fur"));
            choices->addButton(segment, int(quality));
            line->addWidget(segment);
            QObject::connect(segment, &QPushButton::clicked, this, [this, quality] {
                write([&](FilterSettings& s) { s.backgroundQuality = quality; });
            });
            refreshers_.push_back([this, segment, quality] {
                const QSignalBlocker quiet(segment);
                segment->setChecked(current().backgroundQuality == quality);
            });
        }
        line->addStretch(1);
        column->addLayout(line);
        while (nextRow < specs.size()) addRow(column);
        break;
    }
    case FilterKind::contentAwareFill:
        column->addWidget(new QLabel(tr("Fill the selection using surrounding pixels from this layer."), group_));
        static_cast<QLabel*>(column->itemAt(column->count() - 1)->widget())->setWordWrap(true);
        break;
    default:
        // Camera Raw Filter, Remove Background and Curves: the controls their features provide.
        if (const FilterGroupMaker maker = filterGroupMaker(kind))
            if (QWidget* provided = maker(session_, group_)) column->addWidget(provided);
        while (nextRow < specs.size()) addRow(column);
        break;
    }

    // One label column for the group's rows, as wide as the widest label and at least 60.
    labelWidth_ = 60;
    for (ValueRow* row : rows_) labelWidth_ = std::max(labelWidth_, row->label()->sizeHint().width());
    for (ValueRow* row : rows_) row->setLabelWidth(labelWidth_);
    setFixedWidth(kind == FilterKind::cameraRaw ? dockedPanelWidth : 380);
    if (QWidget* panel = window(); panel != this && panel->isVisible()) panel->adjustSize();
}

// ---- FilterPanelHost ------------------------------------------------------------------------------

FilterPanelHost::FilterPanelHost(std::shared_ptr<EditorSession> session, std::function<QWidget*()> mainWindow,
                                 QObject* parent)
    : QObject(parent),
      session_(std::move(session)),
      mainWindow_(std::move(mainWindow)),
      controller_(new FloatingPanelController("filterPanel", this)),
      watcher_(this, [this] { follow(); })
{
    // Only changes show or hide it: an edit open before the host was made stays as it is.
    shownEdit_ = filterState(*session_).filterEdit.get();
    showing_ = !shownEdit_.expired();
    watcher_.watch(filterState(*session_).filterEdit.changed());
}

FilterPanelHost::~FilterPanelHost() = default;

void FilterPanelHost::follow()
{
    const auto& edit = filterState(*session_).filterEdit.get();
    if (edit ? showing_ && edit == shownEdit_.lock() : !showing_) return;
    showing_ = edit != nullptr;
    shownEdit_ = edit;
    const auto setDocked = [this](bool docked) {
        if (docked == docked_) return;
        docked_ = docked;
        if (onDockedChanged) onDockedChanged(docked);
    };
    if (!edit) {
        controller_->dismiss();
        setDocked(false);
        // Applied or cancelled, the keyboard goes back to the picture (Ctrl+Z, tools' keys).
        requestCanvasFocus(*session_);
        return;
    }
    const std::weak_ptr<EditorSession> weak = session_;
    controller_->onClose = [weak] {
        if (const auto session = weak.lock()) cancelFilterEdit(*session);
    };
    const QString title = QString::fromUtf8(rawValue(edit->kind).data(), qsizetype(rawValue(edit->kind).size()));
    const PanelPlacement placement =
        edit->kind == FilterKind::cameraRaw ? PanelPlacement::dockedToMainWindowRight : PanelPlacement::automatic;
    controller_->show(title, new FilterPanel(session_), placement, mainWindow_ ? mainWindow_() : nullptr);
    setDocked(placement == PanelPlacement::dockedToMainWindowRight);
}

} // namespace lv::ui

#include "FilterPanel.moc"
