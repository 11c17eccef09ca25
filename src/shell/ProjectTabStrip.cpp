/*
 * Draws the tab row and turns mouse and drag events into calls on the workspace, which holds the
 * tabs; the strip itself keeps just the press, the reorder and the drop target. layout() is worked
 * out afresh whenever it is needed, and painting and hitAt share its slot positions, so what is
 * drawn is what is hit. A click or a reorder runs from press through move to release. A drop runs
 * from enter through move, which sets targeted_, to dropEvent, which hands the data to receive_.
 * Notices from the workspace and its tabs come back as a repaint.
 */
#include "shell/ProjectTabStrip.h"

#include "project/ProjectFileState.h"
#include "session/EditorSession.h"
#include "shell/DropItems.h"
#include "shell/ProjectWorkspace.h"
#include "ui/widgets/Symbols.h"
#include "ui/widgets/Theme.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

// Measuring and drawing a title both go through this font; if they differed, slots would no longer
// fit their text.
QFont tabFont(bool selected) { return ui::uiFont(12, selected ? QFont::DemiBold : QFont::Medium); }

QRectF capsuleRect(double x, double width) { return QRectF(x, tabStrip::tabTop, width, tabStrip::tabHeight); }

void drawCapsule(QPainter& p, const QRectF& r, const QColor& fill, const QPen& stroke)
{
    // The stroke is centred on the path, so the shape shrinks by half the pen width and the line
    // stays inside r: a 2 px pen insets by 1, a 1 px pen by 0.5.
    const double inset = stroke.widthF() / 2;
    const QRectF inner = r.adjusted(inset, inset, -inset, -inset);
    p.setPen(stroke);
    p.setBrush(fill);
    p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

} // namespace

ProjectTabStrip::ProjectTabStrip(std::shared_ptr<ProjectWorkspace> workspace,
                                 std::function<void(const QMimeData&, std::optional<Uuid>)> receive, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), receive_(std::move(receive)), watcher_(this, [this] {
          // The set of tabs may be what changed, so the watches are renewed before the repaint.
          watchTabs();
          update();
      })
{
    setAccessibleName(tr("Project tabs"));
    setAcceptDrops(true);
    setMouseTracking(true);
    setFixedHeight(int(tabStrip::rowHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    watchTabs();
}

// Starts from an empty watcher each time, so closed tabs drop out, new ones come in and none is
// watched twice. The URL and history notices matter because title and unsaved mark are read live
// from the tab.
void ProjectTabStrip::watchTabs()
{
    watcher_.clear();
    watcher_.watch(workspace_->tabsChanged());
    watcher_.watch(workspace_->selectionChanged());
    watcher_.watch(workspace_->managingChanged());
    for (const auto& tab : workspace_->tabs()) {
        watcher_.watch(projectFileState(*tab->session).projectURL.changed());
        watcher_.watch(tab->session->project.historyChanged);
    }
}

QSize ProjectTabStrip::sizeHint() const { return QSize(400, int(tabStrip::rowHeight)); }

void ProjectTabStrip::setDragging(bool dragging)
{
    if (dragging == dragging_) return;
    dragging_ = dragging;
    // The end of a drag also abandons a reorder in progress, without moving the tab.
    if (!dragging) reorder_.reset();
    update();
}

// The width depends on the selection, since the selected title is set in a heavier font, and on
// the unsaved mark. It needs a selected tab to exist: selectedTab() is dereferenced unchecked.
double ProjectTabStrip::tabWidth(const ProjectTab& tab) const
{
    const bool selected = tab.id == workspace_->selectedTab()->id;
    const double measured = QFontMetricsF(tabFont(selected)).horizontalAdvance(qs(tab.title()));
    return titleAreaWidth(measured, tab.hasUnsavedChanges()) + tabStrip::slotChrome;
}

TabWidths ProjectTabStrip::tabWidths() const
{
    TabWidths widths;
    for (const auto& tab : workspace_->tabs()) widths[tab->id] = tabWidth(*tab);
    return widths;
}

TabStripLayout ProjectTabStrip::layout() const
{
    std::vector<Uuid> ids;
    for (const auto& tab : workspace_->tabs()) ids.push_back(tab->id);
    const QFontMetricsF metrics(ui::uiFont(12, QFont::Medium));
    return layoutTabs(ids, tabWidths(), workspace_->selectedTab()->id, width(), [&](size_t count) {
        // The 36 is the label's margins in paintEvent, 11 on the left and 25 on the right for the
        // chevron. A label measuring 60.2 gives 61 + 36 = 97, which leaves it 61.
        return std::ceil(metrics.horizontalAdvance(qs(overflowLabel(count)))) + 36;
    });
}

double ProjectTabStrip::slotX(const TabSlot& slot, const TabStripLayout& layout) const
{
    // During a reorder the tabs are shown away from their layout slots; painting, hit testing and
    // tabRect all ask here, so they agree on where.
    return reorder_ ? reorder_->displayX(slot, tabsEnd(layout)) : slot.x;
}

QRectF ProjectTabStrip::newSlotRect(const TabStripLayout& layout) const
{
    // The parts match the drawing: 14 before the plus, 16 for the plus and its gap, then the text,
    // then 14. That is why the text starts at 30.
    const double w = QFontMetricsF(ui::uiFont(12, QFont::Medium)).horizontalAdvance("New") + 16 + 14 + 14;
    return capsuleRect(tabsEnd(layout) + tabStrip::spacing, std::ceil(w));
}

// Gives nothing for a tab that is behind the overflow pill or not in the strip.
std::optional<QRectF> ProjectTabStrip::tabRect(const Uuid& id) const
{
    const TabStripLayout current = layout();
    for (const TabSlot& slot : current.slots)
        if (slot.id == id) return capsuleRect(slotX(slot, current), slot.width);
    return std::nullopt;
}

ProjectTabStrip::Hit ProjectTabStrip::hitAt(QPointF point) const
{
    const TabStripLayout current = layout();
    // Tested first because the slot is also painted last, over anything it overlaps. It exists
    // just while dragging_ is set.
    if (dragging_ && newSlotRect(current).contains(point)) return {Part::newSlot, {}};
    if (!current.fitsAll && capsuleRect(current.overflowX, current.overflowWidth).contains(point)) return {Part::pill, {}};
    for (const TabSlot& slot : current.slots) {
        const QRectF r = capsuleRect(slotX(slot, current), slot.width);
        if (!r.contains(point)) continue;
        // A 16 px wide zone at the full capsule height: with the right edge at 200 it runs from
        // 179 up to, but not including, 195.
        const bool onClose = point.x() >= r.right() - 21 && point.x() < r.right() - 5;
        return {onClose ? Part::close : Part::tab, slot.id};
    }
    return {};
}

void ProjectTabStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TabStripLayout current = layout();
    const bool canChange = workspace_->canChangeProjects();
    const Uuid selectedID = workspace_->selectedTab()->id;

    if (!current.fitsAll) {
        const QRectF r = capsuleRect(current.overflowX, current.overflowWidth);
        drawCapsule(p, r, ui::whiteAlpha(0.035), QPen(ui::whiteAlpha(0.08), 1));
        // Set after the capsule is drawn, so just the label and chevron are dimmed.
        p.setOpacity(canChange ? 1 : 0.5);
        p.setFont(ui::uiFont(12, QFont::Medium));
        p.setPen(ui::colors::text);
        const QRectF label = r.adjusted(11, 0, -25, 0);
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, qs(overflowLabel(current.hiddenIDs.size())));
        ui::drawSymbol(p, ui::Symbol::chevronDown, QRectF(r.right() - 22, r.center().y() - 5, 10, 10),
                       ui::colors::text);
        p.setOpacity(1);
    }

    // The dragged tab is drawn last, above the others.
    std::vector<TabSlot> order = current.slots;
    // The partition keeps the others in their order: A, B, C with B dragged becomes A, C, B.
    if (reorder_)
        std::stable_partition(order.begin(), order.end(), [&](const TabSlot& s) { return s.id != reorder_->id; });
    for (const TabSlot& slot : order) {
        const auto tab = workspace_->tab(slot.id);
        if (!tab) continue;
        const bool selected = slot.id == selectedID;
        const bool targeted = targeted_ && *targeted_ == std::optional<Uuid>(slot.id);
        const QRectF r = capsuleRect(slotX(slot, current), slot.width);
        if (targeted)
            drawCapsule(p, r, withAlpha(ui::colors::accent, 0.3), QPen(ui::colors::accent, 2));
        else
            drawCapsule(p, r, ui::whiteAlpha(selected ? 0.12 : 0.035), QPen(ui::whiteAlpha(selected ? 0.22 : 0.08), 1));

        // While projects can't be changed the other titles are dimmed but the selected one stays
        // clear; its close cross fades with the rest.
        const bool enabled = canChange || selected;
        p.setOpacity(enabled ? 1 : 0.5);
        double x = r.left() + 11;
        const double titleArea = slot.width - tabStrip::slotChrome;
        double textWidth = titleArea;
        // The dot takes 5 px and a 5 px gap, out of the title's own area: an area of 80 leaves 70
        // for text.
        if (tab->hasUnsavedChanges()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::colors::text);
            p.drawEllipse(QRectF(x, r.center().y() - 2.5, 5, 5));
            x += 10;
            textWidth -= 10;
        }
        p.setFont(tabFont(selected));
        p.setPen(ui::colors::text);
        // The extra pixel keeps a title that just fits from being elided through rounding.
        const QString title = QFontMetricsF(p.font()).elidedText(qs(tab->title()), Qt::ElideRight, textWidth + 1);
        p.drawText(QRectF(x, r.top(), textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
        p.setOpacity(canChange ? 1 : 0.4);
        // The 9 px cross is centred in the 16 px close zone of hitAt, 3.5 on either side; the two
        // must change together.
        ui::drawSymbol(p, ui::Symbol::xmark, QRectF(r.right() - 21 + 3.5, r.center().y() - 4.5, 9, 9),
                       ui::colors::secondaryText);
        p.setOpacity(1);
    }

    if (dragging_) {
        const QRectF r = newSlotRect(current);
        // Outer value set, inner one empty: the target is the "New" slot, not the absence of a
        // target.
        const bool targeted = targeted_ && !*targeted_;
        if (targeted) {
            drawCapsule(p, r, withAlpha(ui::colors::accent, 0.3), QPen(ui::colors::accent, 2));
        } else {
            QPen dashed(ui::colors::secondaryText, 1, Qt::CustomDashLine);
            // Dash lengths count in pen widths, so with this 1 px pen they are 4 px on and 3 px
            // off.
            dashed.setDashPattern({4, 3});
            drawCapsule(p, r, ui::whiteAlpha(0.04), dashed);
        }
        ui::drawSymbol(p, ui::Symbol::plus, QRectF(r.left() + 14, r.center().y() - 6, 12, 12), ui::colors::text);
        p.setFont(ui::uiFont(12, QFont::Medium));
        p.setPen(ui::colors::text);
        p.drawText(r.adjusted(30, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, "New");
    }
}

bool ProjectTabStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        QString text;
        // The pill and the "New" slot carry no tab id, so they are settled before the lookup by
        // id.
        if (hit.part == Part::pill) text = qs(overflowLabel(layout().hiddenIDs.size()));
        else if (hit.part == Part::newSlot) text = "Drop to open in a new canvas";
        else if (const auto tab = workspace_->tab(hit.id)) {
            const bool targeted = targeted_ && *targeted_ == std::optional<Uuid>(hit.id);
            if (hit.part == Part::close) text = "Close " + qs(tab->title());
            else text = targeted ? "Add to " + qs(tab->title()) : qs(tab->title());
        }
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void ProjectTabStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    pressed_ = hitAt(event->position());
    pressX_ = event->globalPosition().x();
    if (pressed_.part == Part::pill) {
        showOverflowMenu(layout());
        // The menu opens on the press and has run its course here; clearing the press keeps the
        // release from counting as a click.
        pressed_ = {};
    }
}

void ProjectTabStrip::mouseMoveEvent(QMouseEvent* event)
{
    // Just a press on a tab's body can become a reorder; one that began on the close cross can't.
    if (!(event->buttons() & Qt::LeftButton) || pressed_.part != Part::tab) return;
    const double translation = event->globalPosition().x() - pressX_;
    if (!reorder_) {
        if (!workspace_->canChangeProjects() || std::fabs(translation) < tabStrip::reorderThreshold) return;
        // The dragged tab becomes the selected one, and so stays visible.
        workspace_->selectTab(pressed_.id);
        // Comes after selectTab, since the selection changes both the widths and which tabs are
        // visible, and the reorder starts from these.
        reorder_ = TabReorderState::begin(pressed_.id, layout(), tabWidths());
    }
    if (reorder_->id != pressed_.id) return;
    reorder_->translation = translation;
    reorder_->targetIndex = reorder_->nearestTargetIndex();
    update();
}

void ProjectTabStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const Hit pressed = std::exchange(pressed_, {});
    if (reorder_) {
        const TabReorderState state = *reorder_;
        // Ended before moveTab, so that a repaint it sets off finds the tabs at their plain slots.
        // The local copy still supplies the index.
        reorder_.reset();
        if (state.id == pressed.id && workspace_->canChangeProjects()) {
            std::vector<Uuid> ids;
            // The ids are read at release, so the index fits the tabs as they are now, not as they
            // were when the drag began.
            for (const auto& tab : workspace_->tabs()) ids.push_back(tab->id);
            if (const auto index = state.commitIndex(ids)) workspace_->moveTab(state.id, *index);
        }
        update();
        return;
    }
    const Hit released = hitAt(event->position());
    // A click needs press and release on the same part of the same tab: pressing the cross and
    // letting go on the title does nothing.
    if (released.part != pressed.part || released.id != pressed.id) return;
    if (pressed.part == Part::tab) workspace_->selectTab(pressed.id);
    // closeTab checks for itself, once a stroke still being stored is in.
    if (pressed.part == Part::close) workspace_->closeTab(pressed.id);
}

void ProjectTabStrip::leaveEvent(QEvent*) { update(); }

void ProjectTabStrip::showOverflowMenu(const TabStripLayout& current)
{
    if (!workspace_->canChangeProjects()) return;
    QMenu menu(this);
    for (const Uuid& id : current.hiddenIDs) {
        const auto tab = workspace_->tab(id);
        if (!tab) continue;
        const QString title = (tab->hasUnsavedChanges() ? QString("\u2022 ") : QString()) + qs(tab->title());
        // The id is captured by value, as the action runs later, from inside exec.
        menu.addAction(title, this, [this, id] { workspace_->selectTab(id); });
    }
    if (menu.isEmpty()) return;
    menu.exec(mapToGlobal(QPoint(int(current.overflowX), int(tabStrip::tabTop + tabStrip::tabHeight + 4))));
}

// ---- Drops ------------------------------------------------------------------------------------------

bool ProjectTabStrip::accepts(const QMimeData& data, const std::optional<Uuid>& destination) const
{
    const auto layer = draggedLayerID(data);
    // A layer dragged with Alt held is refused. The keyboard is queried at each call, so pressing
    // Alt in mid-drag takes effect at the next move.
    if (layer && (QApplication::queryKeyboardModifiers() & Qt::AltModifier)) return false;
    if (!workspace_->canChangeProjects() || !workspace_->isLayerDragFromOtherTab(destination, layer)) return false;
    return carriesDroppableItems(data);
}

// Three answers: a tab's id over its capsule, cross included; a set outer value with an empty
// inner one over "New"; and an empty outer value over the pill or bare strip, where nothing can be
// dropped.
std::optional<std::optional<Uuid>> ProjectTabStrip::dropDestination(QPointF point) const
{
    const Hit hit = hitAt(point);
    if (hit.part == Part::tab || hit.part == Part::close) return std::optional<Uuid>(hit.id);
    if (hit.part == Part::newSlot) return std::optional<Uuid>();
    return std::nullopt;
}

void ProjectTabStrip::dragEnterEvent(QDragEnterEvent* event)
{
    // Looser than accepts(): the drag is let in wherever it enters, and dragMoveEvent then decides
    // for each position.
    if (!carriesDroppableItems(*event->mimeData())) return;
    event->accept();
    setDragging(true);
}

void ProjectTabStrip::dragMoveEvent(QDragMoveEvent* event)
{
    const auto destination = dropDestination(event->position());
    const bool ok = destination && accepts(*event->mimeData(), *destination);
    const auto targeted = ok ? destination : std::nullopt;
    if (targeted != targeted_) {
        targeted_ = targeted;
        update();
    }
    if (ok) event->acceptProposedAction();
    else event->ignore();
}

void ProjectTabStrip::dragLeaveEvent(QDragLeaveEvent*)
{
    // dragging_ stays set, so the "New" slot remains until setDragging(false) is called.
    targeted_.reset();
    update();
}

void ProjectTabStrip::dropEvent(QDropEvent* event)
{
    targeted_.reset();
    update();
    // Worked out again instead of taken from targeted_, since the modifier keys or the workspace
    // may have changed after the last move.
    const auto destination = dropDestination(event->position());
    if (!destination || !accepts(*event->mimeData(), *destination)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    receive_(*event->mimeData(), *destination);
}

} // namespace lv
