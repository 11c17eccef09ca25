/*
 * Edits one channel's list of points by mouse and buttons and draws the resulting curve. A mouse
 * position passes from the canvas through dragTo() to dragCurve(), which works on a freshly read
 * copy of the settings; store() writes that copy through the binding and refreshes the widgets.
 * The selected and held indices live outside the settings and can outlast the list they refer to,
 * so they are checked against its present size before use. The functions at the end bind the
 * editor to the session's filter edit.
 */
#include "ui/adjustments/CurvesControls.h"

#include "adjustments/engine/Curves.h"
#include "filters/FilterCommands.h"
#include "filters/FilterEdit.h"
#include "filters/FilterState.h"
#include "session/EditorSession.h"
#include "ui/widgets/FilterGroupMakers.h"
#include "ui/widgets/Theme.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lv::ui {

namespace {

size_t channelIndex(LevelsChannel channel) { return size_t(channel); }

// The writable twin of shownCurve(). The channel's value is the index into the curves, and null
// comes back when there is no curve at that index, so callers must test the result.
Curve* editableCurve(CurvesSettings& settings)
{
    const size_t index = channelIndex(settings.channel);
    return index < settings.channels.size() ? &settings.channels[index] : nullptr;
}

} // namespace

const Curve* shownCurve(const CurvesSettings& settings)
{
    const size_t index = channelIndex(settings.channel);
    return index < settings.channels.size() ? &settings.channels[index] : nullptr;
}

bool dragCurve(CurvesSettings& settings, CurveEditState& state, double px, double py)
{
    Curve* curve = editableCurve(settings);
    // Clamping does not turn a NaN into a usable number, so a non-finite position is refused
    // before anything is touched.
    if (!curve || !std::isfinite(px) || !std::isfinite(py)) return false;
    px = std::clamp(px, 0.0, curveMax);
    py = std::clamp(py, 0.0, curveMax);
    bool changed = false;

    // Nothing held yet: take the nearest point in reach, or add one where one may go.
    if (!state.dragging) {
        std::optional<size_t> nearest;
        double best = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < curve->size(); ++i) {
            const double d = std::hypot((*curve)[i].x - px, (*curve)[i].y - py);
            if (d < best) best = d, nearest = i; // a tie keeps the earlier point
        }
        // With a point at (110, 109), a press at (100, 100) is about 13.5 units away and takes it.
        // At exactly 14 units the press no longer does.
        if (nearest && best < curveGrabDistance) {
            state.dragging = nearest;
        } else {
            // A new point needs more than one unit of input to each existing point and to both
            // edges. With a point at input 100, a press at 101 but far off in output is refused,
            // while one at 101.5 may add a point.
            const bool roomy = std::all_of(curve->begin(), curve->end(),
                                           [px](const CurvePoint& p) { return std::abs(p.x - px) > 1; });
            if (curve->size() >= maxCurvePoints || px <= 1 || px >= curveMax - 1 || !roomy) return false;
            curve->push_back({px, py});
            std::stable_sort(curve->begin(), curve->end(),
                             [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
            // Sorting has moved the new point, so its index is looked up by input. The match is
            // unique because the test above ruled out another point with the same input.
            const auto added =
                std::find_if(curve->begin(), curve->end(), [px](const CurvePoint& p) { return p.x == px; });
            state.dragging = size_t(added - curve->begin());
            changed = true;
        }
    }

    const size_t held = *state.dragging;
    // The index may come from an earlier call of the same drag, and the list may have become
    // shorter since, for example through an undo.
    if (held >= curve->size()) return changed;
    // Set before the comparison below, so pressing exactly on a point selects it even though the
    // settings stay the same and the result is false.
    state.selected = held;
    CurvePoint moved = (*curve)[held];
    moved.y = py;
    if (held > 0 && held + 1 < curve->size()) {
        // Bounded by the neighbours; a list whose neighbours leave no room
        // (a stored curve with points under two units apart) keeps the input.
        const double low = (*curve)[held - 1].x + 1, high = (*curve)[held + 1].x - 1;
        // With neighbours at inputs 50 and 120, a drag to 130 stops at 119, which keeps the list
        // sorted and the held index valid.
        if (low <= high) moved.x = std::min(std::max(px, low), high);
    }
    // Returns changed instead of false: a point added by this very call already lies at the wanted
    // position, and that must still be reported.
    if (moved == (*curve)[held]) return changed;
    (*curve)[held] = moved;
    return true;
}

bool removeSelectedCurvePoint(CurvesSettings& settings, CurveEditState& state)
{
    Curve* curve = editableCurve(settings);
    // A selection left over from a longer list (an undo, another channel) removes nothing.
    if (!curve || !state.selected || *state.selected == 0 || *state.selected + 1 >= curve->size()) return false;
    curve->erase(curve->begin() + std::ptrdiff_t(*state.selected));
    // Erasing shifts the later points down by one, so an old index would now mean a different
    // point.
    state.selected.reset();
    state.dragging.reset();
    return true;
}

void resetShownCurve(CurvesSettings& settings, CurveEditState& state)
{
    if (Curve* curve = editableCurve(settings)) *curve = identityCurve();
    state.selected.reset();
    state.dragging.reset();
}

// ---- The canvas ----------------------------------------------------------------------------------

class CurvesCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit CurvesCanvas(CurvesControls* owner) : QWidget(owner), owner_(owner)
    {
        setFixedHeight(260);
        setMinimumWidth(200);
        setAccessibleName(tr("Curve"));
        setToolTip(tr("Click to add a point. Drag to adjust."));
        setCursor(Qt::CrossCursor);
    }

protected:
    // Reads the settings through the owner at each paint. The grid comes first and remains alone
    // when the channel has no curve or too few points to evaluate.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width(), h = height();
        painter.fillRect(rect(), colors::pictureDim);
        painter.setPen(QPen(whiteAlpha(0.12), 1));
        for (int i = 0; i <= 4; ++i) {
            const double f = i / 4.0;
            // The last line would fall on the widget's far edge and out of sight: at a width of
            // 300 it is drawn at 299.5 instead of 300.
            painter.drawLine(QPointF(std::min(f * w, w - 0.5), 0), QPointF(std::min(f * w, w - 0.5), h));
            painter.drawLine(QPointF(0, std::min(f * h, h - 0.5)), QPointF(w, std::min(f * h, h - 0.5)));
        }
        const CurvesSettings settings = owner_->current();
        const Curve* curve = shownCurve(settings);
        if (!curve || curve->size() < minCurvePoints) return;
        const size_t channel = channelIndex(settings.channel);
        // Curve units to pixels with the output axis turned over: at a height of 260, output 255
        // lands at 0 and output 0 at 260.
        const auto at = [&](double x, double y) { return QPointF(x / curveMax * w, (1 - y / curveMax) * h); };
        QPainterPath path(at(0, evaluate(settings, channel, 0)));
        // One sample per whole input, joined by short straight lines, so the drawn shape is that
        // of evaluate() and not a polyline through the points.
        for (int i = 1; i <= 255; ++i) path.lineTo(at(i, evaluate(settings, channel, i)));
        painter.setPen(QPen(colors::handle, 2));
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
        const auto& selected = owner_->state_.selected;
        for (size_t i = 0; i < curve->size(); ++i) {
            // An empty selection equals no index, so all points then get the handle colour.
            painter.setBrush(selected == i ? colors::accent : colors::handle);
            painter.drawEllipse(at((*curve)[i].x, (*curve)[i].y), 4, 4);
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        pressed_ = true;
        // The press is already the first step of the drag, so a click without movement can add or
        // select a point.
        follow(event->position());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Qt keeps sending moves to the pressed widget when the pointer leaves it; dragCurve()
        // clamps such positions to the axes.
        if (pressed_) follow(event->position());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
        pressed_ = false;
        owner_->endDrag();
    }

private:
    void follow(QPointF at)
    {
        // The lower bound of 1 prevents a division by zero in a widget without size. The next line
        // inverts the mapping used for painting: at a width of 300, pixel 150 becomes input 127.5.
        const double w = std::max(1, width()), h = std::max(1, height());
        owner_->dragTo(at.x() / w * curveMax, curveMax - at.y() / h * curveMax);
    }

    CurvesControls* owner_;
    bool pressed_ = false;
};

// ---- The editor ----------------------------------------------------------------------------------

CurvesControls::CurvesControls(CurvesBinding binding, QWidget* parent)
    : QWidget(parent), binding_(std::move(binding)), watcher_(this, [this] { refresh(); })
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* channelRow = new QHBoxLayout;
    channelRow->setSpacing(8);
    auto* channelTitle = new QLabel(tr("Channel"), this);
    channel_ = new QComboBox(this);
    channel_->setAccessibleName(tr("Channel"));
    // The position in this list is cast to LevelsChannel and back, so the order must follow the
    // enum's values.
    channel_->addItems({tr("RGB"), tr("Red"), tr("Green"), tr("Blue")});
    channelTitle->setBuddy(channel_);
    channelRow->addWidget(channelTitle);
    channelRow->addWidget(channel_);
    channelRow->addStretch(1);
    column->addLayout(channelRow);

    canvas_ = new CurvesCanvas(this);
    column->addWidget(canvas_);

    auto* caption = new QLabel(tr("Click to add a point. Drag to adjust."), this);
    caption->setFont(uiFont(10));
    QPalette secondary = caption->palette();
    secondary.setColor(QPalette::WindowText, colors::secondaryText);
    caption->setPalette(secondary);
    column->addWidget(caption);

    auto* pointRow = new QHBoxLayout;
    readout_ = new QLabel(this);
    readout_->setAccessibleName(tr("Selected point"));
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(uiFont(11).pixelSize());
    readout_->setFont(digits);
    remove_ = new QPushButton(tr("Remove point"), this);
    remove_->setAccessibleName(tr("Remove point"));
    remove_->setAutoDefault(false);
    pointRow->addWidget(readout_);
    pointRow->addStretch(1);
    pointRow->addWidget(remove_);
    column->addLayout(pointRow);

    reset_ = new QPushButton(tr("Reset curve"), this);
    reset_->setAccessibleName(tr("Reset curve"));
    reset_->setAutoDefault(false);
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(reset_);
    resetRow->addStretch(1);
    column->addLayout(resetRow);

    connect(channel_, &QComboBox::activated, this, [this](int index) {
        CurvesSettings settings = current();
        if (index < 0 || index > 3 || LevelsChannel(index) == settings.channel) return;
        settings.channel = LevelsChannel(index);
        // The indices belong to the old channel's list. They are cleared before store(), whose
        // refresh would otherwise show a point of the new channel as selected.
        state_ = {};
        store(settings);
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        CurvesSettings settings = current();
        if (removeSelectedCurvePoint(settings, state_)) store(settings);
    });
    connect(reset_, &QPushButton::clicked, this, [this] {
        CurvesSettings settings = current();
        const CurvesSettings before = settings;
        resetShownCurve(settings, state_);
        // A curve already at its identity is not written again, but its selection has been
        // cleared, so the view still needs a refresh.
        if (settings != before) store(settings);
        else refresh();
    });
    // Watching starts after all widgets exist, because refresh() uses them. The pointers are
    // dereferenced here, so none may be null.
    for (Signal* notice : binding_.notices) watcher_.watch(*notice);
    refresh();
}

CurvesControls::~CurvesControls() = default;

QWidget* CurvesControls::canvas() const { return canvas_; }

CurvesSettings CurvesControls::current() const { return binding_.read ? binding_.read() : CurvesSettings{}; }

// The refresh reads back through the binding, so the widgets show what was really kept, not the
// settings passed in.
void CurvesControls::store(const CurvesSettings& settings)
{
    if (binding_.write) binding_.write(settings);
    refresh();
}

void CurvesControls::dragTo(double px, double py)
{
    // Each step starts from the settings as they are now, so a change made elsewhere during the
    // drag is not overwritten by an older copy.
    CurvesSettings settings = current();
    const std::optional<size_t> selectedBefore = state_.selected;
    if (dragCurve(settings, state_, px, py)) store(settings);
    else if (state_.selected != selectedBefore) refresh();
}

// The selection stays, so the readout and the remove button go on working with the point just
// released.
void CurvesControls::endDrag() { state_.dragging.reset(); }

void CurvesControls::refresh()
{
    const CurvesSettings settings = current();
    const Curve* curve = shownCurve(settings);
    {
        const QSignalBlocker quiet(channel_);
        // Another channel shown by any means (undo, a new edit) starts with nothing selected.
        if (channel_->currentIndex() != int(settings.channel)) {
            state_ = {};
            channel_->setCurrentIndex(int(settings.channel));
        }
    }
    const bool shown = curve && state_.selected && *state_.selected < curve->size();
    if (shown) {
        const CurvePoint& p = (*curve)[*state_.selected];
        // Fractions are cut off, not rounded: an input of 127.9 reads 127.
        readout_->setText(tr("Input %1 · Output %2").arg(qlonglong(std::trunc(p.x))).arg(qlonglong(std::trunc(p.y))));
    }
    readout_->setVisible(shown);
    // The same limits as in removeSelectedCurvePoint(): of five points, only indices 1 to 3 enable
    // the button. Testing shown first also guards the access to an empty selection.
    remove_->setEnabled(shown && *state_.selected > 0 && *state_.selected + 1 < curve->size());
    canvas_->update();
}

// ---- In the filter panel -------------------------------------------------------------------------

QWidget* makeFilterCurvesControls(const std::shared_ptr<EditorSession>& session, QWidget* parent)
{
    const std::weak_ptr<EditorSession> weak = session;
    CurvesBinding binding;
    // Without a session or an open edit the editor shows default settings, and the write function
    // below drops the change.
    binding.read = [weak] {
        const auto s = weak.lock();
        if (!s) return CurvesSettings{};
        const auto& edit = filterState(*s).filterEdit.get();
        return edit ? edit->settings.curves : CurvesSettings{};
    };
    binding.write = [weak](const CurvesSettings& curves) {
        const auto s = weak.lock();
        if (!s) return;
        const auto& edit = filterState(*s).filterEdit.get();
        if (!edit) return;
        // Starts from the edit's full settings and replaces the curves alone, so its other values
        // and the preview flag are handed on as they were.
        FilterSettings settings = edit->settings;
        settings.curves = curves;
        updateFilterSettings(*s, settings, edit->preview);
    };
    binding.notices = {&filterState(*session).filterEdit.changed()};
    return new CurvesControls(std::move(binding), parent);
}

void installCurvesControls() { installFilterGroupMaker(FilterKind::curves, makeFilterCurvesControls); }

} // namespace lv::ui

#include "CurvesControls.moc"
