/*
 * Builds the Hue/Saturation dialog and keeps it in step with the session's open edit, which holds
 * the settings. Sliders and fields go through write(), which alters a copy and sends it only if it
 * differs; the range menu, checkboxes and Reset send theirs directly. Changes of the watched state
 * lead to refresh(), which reads the edit again and sets the widgets, blocking signals where
 * setting a value would send it back. OK and Cancel end in confirmed() and cancelled(), which act
 * only while the edit is open.
 */
#include "ui/adjustments/HueSaturationSheet.h"

#include "adjustments/AdjustmentState.h"
#include "adjustments/DialogEdits.h"
#include "session/EditorSession.h"
#include "ui/adjustments/SpectrumEditor.h"
#include "ui/widgets/CameraRawSlider.h"
#include "ui/widgets/SheetParts.h"
#include "ui/widgets/Symbols.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace lv::ui {

namespace {

// The centre hue of a range other than Master (Reds 0, Yellows 60, …); Master 0.
double centreHue(ColorRange range) { return range == ColorRange::master ? 0 : (int(range) - 1) * 60.0; }

} // namespace

// The one source of starting values for the Colorize box, the Reset button and the double-click
// resets, so they agree in both modes.
HueSaturationSettings hueSaturationModeDefaults(bool colorize)
{
    return colorize ? HueSaturationSettings::colorizeDefaults() : HueSaturationSettings::neutral();
}

HueSaturationSheet::HueSaturationSheet(std::shared_ptr<EditorSession> session, QWidget* parent)
    : Sheet(std::move(session), tr("OK"), parent), watcher_(this, [this] { refresh(); })
{
    setObjectName("hueSaturationSheet");
    setWindowTitle(tr("Hue/Saturation"));
    setAccessibleName(tr("Hue/Saturation"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // The range menu and the canvas tools.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    range_ = new QComboBox(this);
    range_->setObjectName("hueSaturationRange");
    range_->setAccessibleName(tr("Range"));
    range_->setFixedWidth(160);
    const QString rangeTitles[] = {tr("Master"), tr("Reds"),  tr("Yellows"), tr("Greens"),
                                   tr("Cyans"),  tr("Blues"), tr("Magentas")};
    // The titles are indexed by the range's value and must follow the enum's order. The same value
    // is stored as item data, so reading the choice back does not depend on the position in the
    // menu.
    for (ColorRange range : allColorRanges) range_->addItem(rangeTitles[size_t(range)], int(range));
    connect(range_, &QComboBox::activated, this, [this](int index) {
        HueSaturationSettings s = settings();
        s.range = ColorRange(range_->itemData(index).toInt());
        send(s);
    });
    header->addWidget(range_);
    header->addStretch();
    const QString sampleNames[] = {tr("Sample"), tr("Add"), tr("Remove")};
    const QString sampleTips[] = {tr("Click the image to center this range on that color"),
                                  tr("Click the image to widen this range to include that color"),
                                  tr("Click the image to narrow this range to exclude that color")};
    const QString badges[] = {QString(), QStringLiteral("+"), QStringLiteral("−")};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("hueSample%1").arg(i));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(symbolIcon(Symbol::eyedropper, colors::text));
        button->setText(badges[i]);
        button->setToolButtonStyle(i == 0 ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        button->setToolTip(sampleTips[i]);
        button->setAccessibleName(tr("%1 color").arg(sampleNames[i]));
        // A click leaves the keyboard focus where it was, for example in a value field.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, i] {
            AdjustmentState& state = adjustmentState(this->session());
            // Sampling and targeting exclude each other: targeting is switched off here, and the
            // targeting button below clears the sample mode in the same way.
            if (state.hueTargeting.get()) state.hueTargeting.set(false);
            const auto mode = HueSampleMode(i);
            // The button's number is the value of its mode, so the names, tips and badges must
            // keep the enum's order. A click on the active mode clears it.
            state.hueSampleMode.set(state.hueSampleMode.get() == mode ? std::nullopt : std::optional(mode));
            // A checkable button has already toggled itself on the click; refresh() sets its mark,
            // and those of the others, from the state.
            refresh();
        });
        samples_[size_t(i)] = button;
        header->addWidget(button);
    }
    toolDivider_ = new QFrame(this);
    toolDivider_->setFrameShape(QFrame::VLine);
    toolDivider_->setFixedHeight(16);
    header->addWidget(toolDivider_);
    target_ = new QToolButton(this);
    target_->setObjectName("hueTargeted");
    target_->setCheckable(true);
    target_->setAutoRaise(true);
    target_->setIcon(symbolIcon(Symbol::handPointing, colors::text));
    target_->setToolTip(
        tr("Targeted adjustment: drag on the image to change that color's saturation, or its hue with Ctrl held"));
    target_->setAccessibleName(tr("Targeted adjustment"));
    target_->setFocusPolicy(Qt::NoFocus);
    connect(target_, &QToolButton::clicked, this, [this] {
        AdjustmentState& state = adjustmentState(this->session());
        if (state.hueSampleMode.get()) state.hueSampleMode.set(std::nullopt);
        state.hueTargeting.set(!state.hueTargeting.get());
        refresh();
    });
    header->addWidget(target_);
    column->addLayout(header);

    // Hue and saturation get a row for each mode because their limits differ, while lightness
    // shares one, which makes five rows. refresh() shows the three that fit the current mode.
    for (Row which : {hue, saturation, lightness})
        for (bool colorizing : {false, true}) {
            if (which == lightness && colorizing) continue;
            SliderRow r = makeRow(which, colorizing);
            rows_.push_back(r);
            column->addWidget(r.row);
        }

    spectrum_ = new SpectrumEditor({[this] { return settings(); }, [this](const HueSaturationSettings& s) { send(s); }},
                                   72, this);
    column->addWidget(spectrum_);
    invert_ = new QCheckBox(tr("Apply outside this range instead"), this);
    invert_->setObjectName("hueSaturationInvert");
    connect(invert_, &QCheckBox::toggled, this, [this](bool on) {
        HueSaturationSettings s = settings();
        s.invertRange = on;
        send(s);
    });
    column->addWidget(invert_);

    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(18);
    colorize_ = new QCheckBox(tr("Colorize"), this);
    colorize_->setObjectName("hueSaturationColorize");
    // Changing the mode replaces all settings with that mode's defaults. Since toggled also fires
    // when code sets the box, refresh() must block its signals, or merely showing an edit in the
    // other mode would wipe its values.
    connect(colorize_, &QCheckBox::toggled, this, [this](bool on) { send(hueSaturationModeDefaults(on)); });
    preview_ = new QCheckBox(tr("Preview"), this);
    preview_->setObjectName("hueSaturationPreview");
    // Bypasses send(), which would pass on the preview flag still stored in the edit and so lose
    // the new one.
    connect(preview_, &QCheckBox::toggled, this,
            [this](bool on) { updateHueSaturation(this->session(), settings(), on); });
    reset_ = new QPushButton(tr("Reset"), this);
    reset_->setObjectName("hueSaturationReset");
    reset_->setAutoDefault(false);
    // Keeps the current mode but replaces everything else, including the adjustments of ranges
    // that are not shown.
    connect(reset_, &QPushButton::clicked, this, [this] { send(hueSaturationModeDefaults(settings().colorize)); });
    toggles->addWidget(colorize_);
    toggles->addWidget(preview_);
    toggles->addWidget(reset_);
    toggles->addStretch();
    column->addLayout(toggles);

    selectionNote_ = secondaryNote(tr("Limited to the selection"), this);
    selectionNote_->setObjectName("hueSaturationSelectionNote");
    column->addWidget(selectionNote_);
    column->addWidget(sheetDivider(this));
    column->addWidget(buttonBox());
    setFixedWidth(460);

    AdjustmentState& state = adjustmentState(this->session());
    watcher_.watch(state.hueSaturation.changed());
    watcher_.watch(state.hueSampleMode.changed());
    watcher_.watch(state.hueTargeting.changed());
    // refresh() uses this state and the document only to decide whether the selection note is
    // shown.
    watcher_.watch(state.adjustmentOriginal.changed());
    watcher_.watch(this->session().project.document.changed());
    refresh();
}

HueSaturationSheet::~HueSaturationSheet()
{
    // The watcher goes first, so that cancelling the edit cannot call refresh() on a sheet being
    // destroyed. The cancel belongs in this destructor because virtual calls made from the base
    // destructor no longer reach this class's overrides.
    watcher_.clear();
    cancelIfOpen();
}

HueSaturationSheet::SliderRow HueSaturationSheet::makeRow(Row which, bool colorizing)
{
    const QString titles[] = {tr("Hue"), tr("Saturation"), tr("Lightness")};
    // Hue runs from -180 to 180, or from 0 to 360 when colorizing; saturation from -100 to 100, or
    // from 0 to 100. Colorizing is tested first, so a lightness row must be made with false to get
    // its -100 to 100.
    const double low = colorizing ? 0 : which == lightness ? -100 : which == hue ? -180 : -100;
    const double high = which == hue ? (colorizing ? 360 : 180) : 100;
    auto* row = new ValueRow({.title = titles[which],
                              .low = low,
                              .high = high,
                              .decimals = 0,
                              .step = 1,
                              .slider = false,
                              .unit = which == hue ? QStringLiteral("°") : QString(),
                              .keepsTypedPrecision = true},
                             this);
    row->setObjectName(QStringLiteral("hueSaturationRow%1%2").arg(which).arg(colorizing ? "c" : ""));
    row->setLabelWidth(76);
    row->field()->setFixedWidth(48);
    auto* slider = new CameraRawSlider(low, high, tr("%1. Double-click to reset.").arg(titles[which]), row);
    slider->setAccessibleName(tr("%1 slider").arg(titles[which]));
    // The row is created without a slider of its own; this one takes the second place in its
    // layout and the spare width.
    if (auto* line = qobject_cast<QHBoxLayout*>(row->layout())) line->insertWidget(1, slider, 1);
    // Slider positions are rounded to whole numbers, 12.6 becoming 13, while values from the row's
    // own binding below are written as they come.
    connect(slider, &CameraRawSlider::changed, this, [this, which](double v) { write(which, std::round(v)); });
    connect(slider, &CameraRawSlider::resetRequested, this, [this, which] { write(which, resetValue(which)); });
    // The label's double-clicks are caught in eventFilter(), which learns from this property which
    // row to reset.
    row->label()->installEventFilter(this);
    row->label()->setProperty("hueSaturationRow", int(which));
    // The getter asks for the value of the range chosen at that moment, so the same row serves all
    // ranges without being bound again.
    row->bind({[this, which] {
                   const HueSaturationSettings s = settings();
                   return which == hue ? s.rangeHue() : which == saturation ? s.rangeSaturation() : s.rangeLightness();
               },
               [this, which](double v) { write(which, v); }});
    return {row, slider, which, colorizing};
}

ValueRow* HueSaturationSheet::row(Row which) const
{
    // Lightness has a single row, stored as not colorizing, so it is looked up that way in both
    // modes; otherwise the search would find nothing while Colorize is on.
    const bool colorizing = settings().colorize && which != lightness;
    for (const SliderRow& r : rows_)
        if (r.which == which && r.colorize == colorizing) return r.row;
    return nullptr;
}

CameraRawSlider* HueSaturationSheet::slider(Row which) const
{
    const bool colorizing = settings().colorize && which != lightness;
    for (const SliderRow& r : rows_)
        if (r.which == which && r.colorize == colorizing) return r.slider;
    return nullptr;
}

QAbstractButton* HueSaturationSheet::resetButton() const { return reset_; }

HueSaturationSettings HueSaturationSheet::settings() const
{
    const auto& edit = adjustmentState(session()).hueSaturation.get();
    // The sheet can outlive its edit for a moment, since its panel deletes it later; neutral
    // values stand in until then.
    return edit ? edit->settings : HueSaturationSettings::neutral();
}

bool HueSaturationSheet::previewFlag() const
{
    const auto& edit = adjustmentState(session()).hueSaturation.get();
    return edit ? edit->preview : true;
}

void HueSaturationSheet::send(const HueSaturationSettings& s) { updateHueSaturation(session(), s, previewFlag()); }

void HueSaturationSheet::write(Row which, double value)
{
    HueSaturationSettings s = settings();
    switch (which) {
    case hue: s.setRangeHue(value); break;
    case saturation: s.setRangeSaturation(value); break;
    case lightness: s.setRangeLightness(value); break;
    }
    // An unchanged value is not sent, so a widget that reports back what refresh() has just given
    // it starts no further update.
    if (s != settings()) send(s);
}

double HueSaturationSheet::resetValue(Row which) const
{
    // The reset value comes from the Master entry of the mode's defaults whichever range is shown,
    // with a default-constructed adjustment if that entry is absent.
    const HueSaturationSettings defaults = hueSaturationModeDefaults(settings().colorize);
    const RangeAdjustment master = defaults.adjustments.find(ColorRange::master) ? *defaults.adjustments.find(ColorRange::master)
                                                                                 : RangeAdjustment{};
    return which == hue ? master.hue : which == saturation ? master.saturation : master.lightness;
}

bool HueSaturationSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QVariant which = watched->property("hueSaturationRow");
        // Objects without the property fall through to the base class. For a row label the event
        // ends here and is not passed on to the label.
        if (which.isValid()) {
            write(Row(which.toInt()), resetValue(Row(which.toInt())));
            return true;
        }
    }
    return Sheet::eventFilter(watched, event);
}

void HueSaturationSheet::refresh()
{
    const HueSaturationSettings s = settings();
    const AdjustmentState& state = adjustmentState(session());
    // Colorize overrides the range: even with Reds stored, the sampling buttons, spectrum and
    // invert box stay hidden while it is on.
    const bool ranged = s.range != ColorRange::master && !s.colorize;
    {
        const QSignalBlocker quiet(range_);
        range_->setCurrentIndex(range_->findData(int(s.range)));
    }
    range_->setEnabled(!s.colorize);
    for (int i = 0; i < 3; ++i) {
        samples_[size_t(i)]->setVisible(ranged);
        // No signal blocker is needed, because these buttons react to clicked, which setChecked()
        // does not emit. With no mode set, all three end up unchecked.
        samples_[size_t(i)]->setChecked(state.hueSampleMode.get() == HueSampleMode(i));
    }
    toolDivider_->setVisible(ranged);
    target_->setVisible(!s.colorize);
    target_->setChecked(state.hueTargeting.get());

    // The ranges lie 60 degrees apart: Greens has the value 3, so its centre is (3 - 1) * 60 =
    // 120.
    const double centre = centreHue(s.range);
    // Null when the range has no adjustment stored; the Colorize saturation track then falls back
    // to hue 0.
    const RangeAdjustment* entry = s.adjustments.find(s.range);
    for (const SliderRow& r : rows_) {
        const bool shown = r.which == lightness || r.colorize == s.colorize;
        r.row->setVisible(shown);
        // A hidden row may keep old values, as it is brought up to date by the refresh that shows
        // it again.
        if (!shown) continue;
        r.row->refresh();
        switch (r.which) {
        // In Colorize the track gets 180, the middle of the 0 to 360 scale; otherwise it gets the
        // centre of the chosen range, such as 60 for Yellows.
        case hue: r.slider->setTrack(CameraRawSliderTrack::of(CameraRawSliderTrack::Kind::spectrum, s.colorize ? 180 : centre)); break;
        case saturation:
            r.slider->setTrack(s.colorize ? CameraRawSliderTrack::of(CameraRawSliderTrack::Kind::saturation, entry ? entry->hue : 0)
                               : s.range == ColorRange::master ? CameraRawSliderTrack::of(CameraRawSliderTrack::Kind::chroma)
                                                               : CameraRawSliderTrack::of(CameraRawSliderTrack::Kind::saturation, centre));
            break;
        case lightness: r.slider->setTrack(CameraRawSliderTrack::opposing(colors::toneBlack, colors::toneWhite)); break;
        }
        // Taken from the row, which was refreshed just above, so the slider and the field show the
        // same number.
        r.slider->setValue(r.row->value());
    }
    spectrum_->setVisible(ranged);
    spectrum_->refresh();
    invert_->setVisible(ranged);
    {
        // Without the blocker, setting the box would call send() from inside refresh().
        const QSignalBlocker quiet(invert_);
        invert_->setChecked(s.invertRange);
    }
    {
        const QSignalBlocker quiet(colorize_);
        colorize_->setChecked(s.colorize);
    }
    {
        const QSignalBlocker quiet(preview_);
        preview_->setChecked(previewFlag());
    }
    const auto& document = session().document();
    // The note stays hidden while adjustmentOriginal is set, even if the document has a selection.
    selectionNote_->setVisible(!state.adjustmentOriginal.get() && document && document->selection.has_value());
    refreshConfirmButton();
    // The number of visible parts depends on the mode and range, so the height is fitted again;
    // the width is fixed.
    adjustSize();
}

bool HueSaturationSheet::canConfirm() const
{
    const auto& edit = adjustmentState(session()).hueSaturation.get();
    // An open edit cannot be confirmed while the project is busy. With no edit open the answer is
    // true, as confirmed() then has nothing to commit.
    return !edit || !(session().busy.isProjectBusy.get());
}

void HueSaturationSheet::confirmed()
{
    if (adjustmentState(session()).hueSaturation.get()) commitHueSaturation(session());
}

void HueSaturationSheet::cancelled()
{
    if (adjustmentState(session()).hueSaturation.get()) cancelHueSaturation(session());
}

} // namespace lv::ui
