/*
 * Offers the settings and commands of the marquee, wand and lasso tools in one bar, laid out for
 * whichever of them is current when the bar is built. segments() and numberField() make most of
 * the controls and route a choice or a number into a writer that updates the session's state.
 * State changes reach refresh() through the watcher, and refresh() sets the controls from the
 * state again, with signals blocked where setting a check box would write back. The lambdas refer
 * to the session's state directly, so that state must outlive the bar's connections.
 */
#include "ui/selection/SelectionToolBar.h"

#include "selection/ObjectSelection.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionState.h"
#include "selection/SelectionTools.h"
#include "session/EditorSession.h"
#include "ui/widgets/ArrowStepping.h"
#include "ui/widgets/CanvasFocus.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace lv::ui {

namespace {

bool selectionIsEmpty(const DocumentSelection& selection)
{
    if (selection.path.isEmpty()) return true;
    const gfx::Rect box = selection.path.boundingBox();
    return !(box.width() > 0) || !(box.height() > 0);
}

// The mode in effect is looked up in order: an outline being drawn keeps the mode it carries, then
// a held mode counts, then the user's lasting choice.
SelectionMode displayedMode(const EditorSession& s)
{
    const SelectionState& state = selectionState(s);
    if (const auto& draft = state.lassoDraft.get()) return draft->mode;
    return state.heldSelectionMode.get().value_or(state.selectionModeChoice.get());
}

// The fraction is cut off before formatting, which by itself would round: 12.9 shows as 12, not
// 13.
QString wholeText(double value) { return QLocale().toString(double(std::trunc(value)), 'f', 0); }

} // namespace

// tool_ is taken from the session once, here. The set of controls depends on it, so a bar built
// for one tool does not turn into the bar of another.
SelectionToolBar::SelectionToolBar(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), tool_(session.target.tool.get()), watcher_(this, [this] { refresh(); })
{
    setObjectName("selectionToolBar");
    setFont(optionsBarFont());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);
    // A reference into the session, captured by the lambdas below; they read the state as it is
    // when they run, not as it was when the bar was built.
    SelectionState& state = selectionState(session_);

    // A tool that is neither marquee nor wand is treated as the lasso, here and in refresh().
    auto* title = new QLabel(tool_ == NavigationTool::marquee ? tr("Marquee")
                             : tool_ == NavigationTool::wand  ? tr("Magic")
                                                              : tr("Lasso"),
                             this);
    title->setFont(optionsBarTitleFont());
    row->addWidget(title);

    // The tool's variant; a change drops an outline being drawn.
    const auto dropDraft = [&state] { state.lassoDraft.set(std::nullopt); };
    // In each pair, button 0 and button 1 must stand for the same kinds as the variant worked out
    // in refresh(), or a click would light up the wrong button.
    if (tool_ == NavigationTool::marquee) {
        variant_ = segments(tr("Shape"), {tr("Rectangle"), tr("Ellipse")},
                            tr("Press M to switch between Rectangle and Ellipse"), [&state, dropDraft](int i) {
                                dropDraft();
                                state.marqueeKind.set(i == 0 ? LassoKind::rectangle : LassoKind::ellipse);
                            });
    } else if (tool_ == NavigationTool::wand) {
        variant_ = segments(tr("Mode"), {tr("Wand"), tr("Object")}, tr("Press Tab to switch between Wand and Object"),
                            [&state, dropDraft](int i) {
                                dropDraft();
                                state.wandMode.set(i == 0 ? WandMode::wand : WandMode::object);
                            });
    } else {
        variant_ = segments(tr("Lasso"), {tr("Freehand"), tr("Polygonal")},
                            tr("Press L to switch between Freehand and Polygonal"), [&state, dropDraft](int i) {
                                dropDraft();
                                state.lassoKind.set(i == 0 ? LassoKind::freehand : LassoKind::polygonal);
                            });
    }
    mode_ = segments(tr("Selection mode"), {tr("New"), tr("Add"), tr("Subtract")},
                     tr("Hold Shift to add or Alt to subtract for one outline"), [&state](int i) {
                         // The button's index picks the mode: 0 replaces, 1 adds and 2 subtracts,
                         // and refresh() maps the modes back to the same numbers. Only the lasting
                         // choice is written; a held mode or a draft still decides what is shown.
                         state.selectionModeChoice.set(std::array{SelectionMode::replace, SelectionMode::add,
                                                                  SelectionMode::subtract}[size_t(i)]);
                     });

    if (tool_ == NavigationTool::wand) {
        // Made for the wand only. refresh() tests this pointer before it touches any of the wand's
        // or the object mode's controls.
        wandGroup_ = new QWidget(this);
        auto* group = new QHBoxLayout(wandGroup_);
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(12);
        auto* tolerance = new QWidget(wandGroup_);
        tolerance->setToolTip(tr("How far each color channel (0–255) can differ from the clicked color and still be selected"));
        auto* toleranceRow = new QHBoxLayout(tolerance);
        toleranceRow->setContentsMargins(0, 0, 0, 0);
        toleranceRow->setSpacing(6);
        auto* label = new QLabel(tr("Tolerance"), tolerance);
        label->setObjectName("toleranceScrub");
        toleranceRow->addWidget(label);
        tolerance_ = numberField(
            tr("Tolerance"), 44, label, 0, 255, [&state] { return double(state.wandSettings.get().tolerance); },
            [&state](double v) {
                // The settings are held as one value, so they are copied, changed in one member
                // and set again as a whole; the other members keep their values and watchers hear
                // of the change.
                WandSettings settings = state.wandSettings.get();
                // A typed 12.6 becomes 13 and a typed 300 becomes 255.
                settings.tolerance = std::clamp<int64_t>(std::llround(v), 0, 255);
                state.wandSettings.set(settings);
            });
        // numberField() creates the field as a child of the bar; here it moves in beside its
        // label, so that it hides and shows with the group.
        tolerance_->setParent(tolerance);
        toleranceRow->addWidget(tolerance_);
        group->addWidget(tolerance);

        sampleSize_ = new QComboBox(wandGroup_);
        sampleSize_->setObjectName("wandSampleSize");
        sampleSize_->addItems({tr("Point Sample"), tr("3 by 3 Average"), tr("5 by 5 Average")});
        sampleSize_->setAccessibleName(tr("Sample Size"));
        sampleSize_->setToolTip(tr("Match the clicked pixel, or the average of the pixels around it"));
        // activated comes from the user's choice only, so setCurrentIndex() in refresh() does not
        // write back. The order of the items must follow WandSampleSize, because the index is cast
        // to it.
        connect(sampleSize_, &QComboBox::activated, this, [&state](int i) {
            WandSettings settings = state.wandSettings.get();
            settings.sampleSize = WandSampleSize(i);
            state.wandSettings.set(settings);
        });
        group->addWidget(sampleSize_);
        row->addWidget(wandGroup_);
        // segments() places its box in the bar's own layout, not in wandGroup_, so refresh() has
        // to show and hide this one separately.
        sampleLayers_ = segments(tr("Sample"), {tr("This Layer"), tr("All Layers")},
                                 tr("Read colors from the active layer only, or from every visible layer as shown"),
                                 [&state](int i) {
                                     WandSettings settings = state.wandSettings.get();
                                     settings.sampleAllLayers = i == 1;
                                     state.wandSettings.set(settings);
                                 });
        contiguous_ = new QCheckBox(tr("Contiguous"), this);
        contiguous_->setObjectName("wandContiguous");
        contiguous_->setToolTip(tr("Select only similar pixels connected to the one you click; off selects them everywhere"));
        // toggled also fires for setChecked(), which is why refresh() blocks this box's signals
        // while it sets it.
        connect(contiguous_, &QCheckBox::toggled, this, [&state](bool on) {
            WandSettings settings = state.wandSettings.get();
            settings.contiguous = on;
            state.wandSettings.set(settings);
        });
        row->addWidget(contiguous_);

        // Object mode: which picture recognition reads, and how far the found edge moves.
        Tracked<ObjectSelectionSettings>& objects = objectSelectionState(session_).objectSelectionSettings;
        // Both sample choices exist side by side and write to different settings; refresh() shows
        // the one that belongs to the current wand mode.
        objectSampleLayers_ = segments(tr("Sample"), {tr("This Layer"), tr("All Layers")},
                                       tr("Analyze the active layer only, or every visible layer as shown"),
                                       [&objects](int i) {
                                           ObjectSelectionSettings settings = objects.get();
                                           settings.sampleAllLayers = i == 1;
                                           objects.set(settings);
                                       });
        // segments() returns the button group, so the box around the buttons is reached as the
        // parent of its first button.
        objectSampleLayers_->button(0)->parentWidget()->setObjectName("objectSample");
        edge_ = new QWidget(this);
        edge_->setObjectName("objectEdge");
        edge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        edge_->setToolTip(tr("Positive values tighten the detected mask inward; negative values expand it outward"));
        auto* edgeRow = new QHBoxLayout(edge_);
        edgeRow->setContentsMargins(0, 0, 0, 0);
        edgeRow->setSpacing(6);
        auto* edgeLabel = new QLabel(tr("Edge"), edge_);
        edgeLabel->setObjectName("edgeScrub");
        edgeRow->addWidget(edgeLabel);
        QLineEdit* edgeField = numberField(
            tr("Edge"), 40, edgeLabel, -10, 10, [&objects] { return double(objects.get().edgeOffset); },
            [&objects](double v) {
                ObjectSelectionSettings settings = objects.get();
                // Halves round away from zero, so -2.5 becomes -3; the result then stays within
                // -10 to 10.
                settings.edgeOffset = std::clamp<int64_t>(std::llround(v), -10, 10);
                objects.set(settings);
            });
        edgeField->setParent(edge_);
        auto* edgePair = new QHBoxLayout;
        edgePair->setSpacing(2);
        edgePair->addWidget(edgeField);
        edgePair->addWidget(new QLabel(tr("px"), edge_));
        edgeRow->addLayout(edgePair);
        row->addWidget(edge_);
        // Watched here because only the wand's bar shows these settings; the signals common to the
        // three tools are added at the end.
        watcher_.watch(objects.changed());
    }

    antialias_ = new QCheckBox(tr("Anti-alias"), this);
    antialias_->setObjectName("selectionAntialias");
    connect(antialias_, &QCheckBox::toggled, this, [&state](bool on) { state.selectionAntialiased.set(on); });
    row->addWidget(antialias_);

    auto* divider = new QFrame(this);
    divider->setFixedSize(1, 18);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, colors::divider);
    divider->setPalette(palette);
    row->addWidget(divider);

    // Expand, Contract and Feather: a button, the remembered amount and its "px" scrub.
    const auto amountGroup = [&](const QString& title, QPushButton*& button, QLineEdit*& field, int width, double high,
                                 Tracked<int64_t>& amount, std::function<void()> act, const QString& help,
                                 bool truncates) {
        // button and field are references to the caller's member pointers and are filled in here,
        // which lets refresh() reach the widgets later.
        auto* group = new QHBoxLayout;
        group->setSpacing(5);
        button = new QPushButton(title, this);
        button->setObjectName(title.toLower());
        button->setToolTip(help);
        connect(button, &QPushButton::clicked, this, std::move(act));
        group->addWidget(button);
        auto* unit = new QLabel(tr("px"), this);
        unit->setObjectName(title.toLower() + "Scrub");
        unit->setAccessibleName(title);
        // The "px" label doubles as the handle for scrubbing the number.
        field = numberField(
            title, width, unit, 1, high, [&amount] { return double(amount.get()); },
            [&amount, high, truncates](double v) {
                // Clamping would let NaN through, and converting it to an integer is undefined, so
                // a value that is not finite becomes 2 first.
                if (!std::isfinite(v)) v = 2;
                const double clamped = std::clamp(v, 1.0, high);
                // A typed 3.7 is stored as 4 for Expand and Contract but as 3 for Feather, which
                // truncates. Clamping comes first, so 0.4 becomes 1 either way. A scrubbed value
                // has already been rounded by numberField().
                amount.set(int64_t(truncates ? std::trunc(clamped) : std::round(clamped)));
            });
        auto* pair = new QHBoxLayout;
        pair->setSpacing(2);
        pair->addWidget(field);
        pair->addWidget(unit);
        group->addLayout(pair);
        row->addLayout(group);
    };
    // Capturing this reference by reference binds the session itself, so the lambdas remain valid
    // after the constructor returns.
    EditorSession& s = session_;
    amountGroup(tr("Expand"), expand_, expandField_, 40, 500, state.selectionExpandAmount,
                [&s, &state] { offsetSelection(s, "Expand Selection", double(state.selectionExpandAmount.get())); },
                tr("Expand the selection by this many pixels"), false);
    // Contract uses the same command as Expand with the sign turned: an amount of 5 is passed as
    // -5.
    amountGroup(tr("Contract"), contract_, contractField_, 40, 500, state.selectionContractAmount,
                [&s, &state] { offsetSelection(s, "Contract Selection", -double(state.selectionContractAmount.get())); },
                tr("Contract the selection by this many pixels"), false);
    // The amount is read when the button is clicked, so a number committed just before the click
    // is the one used.
    amountGroup(tr("Feather"), feather_, featherField_, 48, 250, state.selectionFeatherAmount,
                [&s, &state] { featherSelection(s, state.selectionFeatherAmount.get()); },
                tr("Fade the edge of the selection by this many pixels"), true);

    row->addStretch(1);
    empty_ = new QLabel(tr("Empty selection"), this);
    palette = empty_->palette();
    palette.setColor(QPalette::WindowText, colors::secondaryText);
    empty_->setPalette(palette);
    row->addWidget(empty_);
    deselect_ = new QPushButton(tr("Deselect"), this);
    deselect_->setObjectName("deselect");
    connect(deselect_, &QPushButton::clicked, this, [&s] {
        // Without a document or a selection the click does nothing, so no needless "Deselect" is
        // performed.
        if (s.document() && s.document()->selection) setSelection(s, std::nullopt, "Deselect");
    });
    row->addWidget(deselect_);

    // These are watched whatever the tool is, though one tool's bar shows only part of them; a
    // state that refresh() comes to read needs its signal added here.
    for (Signal* signal : {&state.marqueeKind.changed(), &state.lassoKind.changed(), &state.wandMode.changed(),
                           &state.lassoDraft.changed(), &state.selectionModeChoice.changed(),
                           &state.heldSelectionMode.changed(), &state.selectionAntialiased.changed(),
                           &state.wandSettings.changed(), &state.selectionExpandAmount.changed(),
                           &state.selectionContractAmount.changed(), &state.selectionFeatherAmount.changed(),
                           &session_.project.document.changed(), &session_.busy.showsBusy.changed(),
                           &session_.edits().changed()})
        watcher_.watch(*signal);
    // Runs once the widgets exist, as refresh() uses most of them without testing for null.
    refresh();
}

SelectionToolBar::~SelectionToolBar()
{
    // Stops refresh() first, then cuts the children's connections and filters. ~QWidget deletes
    // the children after fields_ and the other members are gone, and a field that finishes editing
    // at that point must not call back into this bar.
    watcher_.clear();
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
    for (auto& [field, read] : fields_) field->removeEventFilter(this);
}

// Builds a row of buttons of which one is checked and appends it to the bar's layout, so the order
// of the calls is the order on screen. The bar's layout must already exist. The id of a button is
// its position in titles, and choose receives that id.
QButtonGroup* SelectionToolBar::segments(const QString& name, const std::vector<QString>& titles, const QString& help,
                                         std::function<void(int)> choose)
{
    auto* box = new QWidget(this);
    box->setToolTip(help);
    box->setAccessibleName(name);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The group belongs to the box, so the two are destroyed together.
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    box->setStyleSheet(segmentedButtonsStyle());
    for (int i = 0; i < int(titles.size()); ++i) {
        auto* button = new QToolButton(box);
        button->setText(titles[size_t(i)]);
        button->setObjectName(titles[size_t(i)]);
        button->setAccessibleName(titles[size_t(i)]);
        button->setCheckable(true);
        // A click leaves the keyboard focus where it was, so shortcuts for the canvas keep
        // working.
        button->setFocusPolicy(Qt::NoFocus);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    connect(group, &QButtonGroup::idClicked, this, [this, choose = std::move(choose)](int id) {
        choose(id);
        // The click has already checked its button, which may not be what the state shows:
        // choosing Subtract while a held Add is in effect must leave Add lit. Reading the state
        // again puts that right.
        refresh();
    });
    this->layout()->addWidget(box);
    return group;
}

// Builds a number field with three ways in: typing, the arrow keys and scrubbing on scrubHandle.
// They share read and write, so limits that must also hold for typed numbers belong in write; low
// and high are handed to the scrub alone.
QLineEdit* SelectionToolBar::numberField(const QString& name, int width, QWidget* scrubHandle, double low, double high,
                                         std::function<double()> read, std::function<void(double)> write)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(name.toLower() + "Field");
    field->setFixedWidth(width);
    field->setAlignment(Qt::AlignRight);
    field->setPlaceholderText(name);
    field->setAccessibleName(name);
    field->installEventFilter(this);
    connect(field, &QLineEdit::editingFinished, this, [field, write, read] {
        // Text that is no number is not written. In either case the field is then filled from the
        // state, so "abc" turns back into the old amount and 900 in the Expand field turns into
        // 500.
        if (const auto typed = parseTypedNumber(field->text())) write(*typed);
        field->setText(wholeText(read()));
    });
    applyArrowStepping(field, 1, read, [write](double v) { write(v); });
    // Scrubbing can pass through fractions, so the value is rounded before it reaches write.
    new NumericScrub(scrubHandle, {1, low, high, 1}, {read, [write](double v) { write(std::round(v)); }});
    // The pair lets refresh() fill the field from its own reader, and lets the destructor remove
    // its event filter.
    fields_.emplace_back(field, read);
    return field;
}

bool SelectionToolBar::eventFilter(QObject* watched, QEvent* event)
{
    // Return and Escape hand the keyboard back to the canvas (leaving the field commits it).
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // The key press is swallowed below, so the field does not see Return and would not
            // report the end of editing for it; the signal is sent by hand to commit the text
            // before the focus moves. Escape commits in the same way and does not restore the old
            // number.
            Q_EMIT static_cast<QLineEdit*>(watched)->editingFinished();
            requestCanvasFocus(session_);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Sets the controls from the session's state. It can run at any moment, also while the user is
// typing or holding a key, so it must neither write to the state nor disturb the field being
// edited.
void SelectionToolBar::refresh()
{
    const SelectionState& state = selectionState(session_);
    setEnabled(session_.document().has_value() && !session_.busy.showsBusy.get());

    int variant = 0;
    if (tool_ == NavigationTool::marquee) variant = state.marqueeKind.get() == LassoKind::ellipse ? 1 : 0;
    else if (tool_ == NavigationTool::wand) variant = state.wandMode.get() == WandMode::object ? 1 : 0;
    else variant = state.lassoKind.get() == LassoKind::polygonal ? 1 : 0;
    // Checking a button from code does not emit idClicked, so the button groups need no signal
    // blocking here.
    variant_->button(variant)->setChecked(true);
    const SelectionMode mode = displayedMode(session_);
    // A mode that is neither replace nor add lights the third button, Subtract.
    mode_->button(mode == SelectionMode::replace ? 0 : mode == SelectionMode::add ? 1 : 2)->setChecked(true);

    const bool wandMode = tool_ == NavigationTool::wand && state.wandMode.get() == WandMode::wand;
    if (wandGroup_) {
        const WandSettings& wand = state.wandSettings.get();
        wandGroup_->setVisible(wandMode);
        // Hiding the parent of the first button hides the whole segmented box.
        sampleLayers_->button(0)->parentWidget()->setVisible(wandMode);
        contiguous_->setVisible(wandMode);
        sampleSize_->setCurrentIndex(int(wand.sampleSize));
        sampleLayers_->button(wand.sampleAllLayers ? 1 : 0)->setChecked(true);
        // Holds back toggled, whose handler would write the settings again; the block lasts until
        // the end of this branch and covers this check box only.
        const QSignalBlocker quiet(contiguous_);
        contiguous_->setChecked(wand.contiguous);
        // This branch runs for the wand alone, so not being in wand mode means being in object
        // mode.
        const bool objectMode = !wandMode;
        objectSampleLayers_->button(0)->parentWidget()->setVisible(objectMode);
        edge_->setVisible(objectMode);
        objectSampleLayers_->button(objectSelectionState(session_).objectSelectionSettings.get().sampleAllLayers ? 1 : 0)
            ->setChecked(true);
    }
    // Hidden for just one case, the rectangular marquee; the ellipse, both lassos and both wand
    // modes show it.
    antialias_->setVisible(!(tool_ == NavigationTool::marquee && state.marqueeKind.get() == LassoKind::rectangle));
    antialias_->setToolTip(tool_ == NavigationTool::wand && state.wandMode.get() == WandMode::object
                               ? tr("Smooth the detected object outline; turn off for the raw pixel mask")
                               : tr("Smooth selection edges; turn off for hard pixel edges"));
    {
        const QSignalBlocker quiet(antialias_);
        antialias_->setChecked(state.selectionAntialiased.get());
    }

    // Asked once, so the three buttons and the Expand and Contract fields agree with each other.
    const bool editable = canEditSelection(session_);
    for (QPushButton* button : {expand_, contract_, feather_}) button->setEnabled(editable);
    expandField_->setEnabled(editable);
    contractField_->setEnabled(editable);
    // A field with the focus is left out, since a refresh in the middle of typing would overwrite
    // the unfinished number; it is filled again when its editing ends.
    for (auto& [field, read] : fields_)
        if (!field->hasFocus()) field->setText(wholeText(read()));

    const auto& doc = session_.document();
    const bool selected = doc && doc->selection;
    // The label appears only when there is a selection and it covers nothing; without a selection
    // both it and Deselect are hidden.
    empty_->setVisible(selected && selectionIsEmpty(*doc->selection));
    deselect_->setVisible(selected);
    // Deselect depends on whether the document can be edited, a separate question from
    // canEditSelection(), which governs the amount buttons.
    deselect_->setEnabled(session_.canEditDocument());
}

} // namespace lv::ui
