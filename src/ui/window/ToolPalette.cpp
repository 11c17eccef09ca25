#include "ui/window/ToolPalette.h"

#include "paint/PaintState.h"
#include "selection/SelectionState.h"
#include "session/EditorSession.h"
#include "ui/widgets/ActionTable.h"
#include "ui/widgets/KeyText.h"
#include "ui/widgets/ScrollCue.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ToolActions.h"

#include <QAction>
#include <QToolButton>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lv::ui {

namespace {
constexpr int paletteWidth = 56;
constexpr int buttonSide = 36;
constexpr int iconSide = 18;
constexpr int cueHeight = 22;
} // namespace

class ToolButton final : public QToolButton {
    Q_OBJECT
public:
    ToolButton(NavigationTool tool, QAction* action, QWidget* parent) : QToolButton(parent), tool(tool)
    {
        setDefaultAction(action);
        setFixedSize(buttonSide, buttonSide);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(action->toolTip());
        connect(action, &QAction::changed, this, [this, action] { setAccessibleName(action->toolTip()); });
    }

    const NavigationTool tool;
    Symbol symbol = Symbol::move;
    bool current = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (current) {
            p.setPen(QPen(whiteAlpha(0.14), 1));
            p.setBrush(whiteAlpha(0.12));
            p.drawRoundedRect(box, 7, 7);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(whiteAlpha(0.05));
            p.drawRoundedRect(box, 7, 7);
        }
        const QRectF icon((width() - iconSide) / 2.0, (height() - iconSide) / 2.0, iconSide, iconSide);
        drawSymbol(p, symbol, icon, isDown() ? colors::secondaryText : colors::text);
    }
    void enterEvent(QEnterEvent* e) override
    {
        update();
        QToolButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QToolButton::leaveEvent(e);
    }
};

Symbol toolSymbol(const EditorSession& session, NavigationTool tool)
{
    const SelectionState& selection = selectionState(session);
    switch (tool) {
    case NavigationTool::gradient: return Symbol::gradient;
    case NavigationTool::cloneStamp: return Symbol::cloneStamp;
    case NavigationTool::lasso:
        return selection.lassoKind.get() == LassoKind::polygonal ? Symbol::polygonalLasso : Symbol::lasso;
    case NavigationTool::wand:
        return selection.wandMode.get() == WandMode::object ? Symbol::objectSelection : Symbol::wand;
    case NavigationTool::marquee:
        return selection.marqueeKind.get() == LassoKind::ellipse ? Symbol::circleDashed : Symbol::rectangleDashed;
    case NavigationTool::brush:
        return paintState(session).brushMode.get() == BrushToolMode::erase ? Symbol::eraser : Symbol::brush;
    default: return symbolNamed(symbolName(tool)).value_or(Symbol::move);
    }
}

ToolPalette::ToolPalette(EditorSession& session, ActionTable* actions, QWidget* parent)
    : QScrollArea(parent), session_(session), watcher_(this, [this] { refresh(); })
{
    setFixedWidth(paletteWidth);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAccessibleName(tr("Tools"));
    // A click on the column must not take the keyboard from the canvas.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    if (!actions) {
        // On its own (without a window's table) the palette keeps the tools' rows itself.
        actions = new ActionTable(this);
        addToolActions(*actions, [this] { return &session_; });
    }

    auto* column = new QWidget;
    column->setObjectName("toolColumn");
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 16, 0, 12);
    layout->setSpacing(10);
    for (NavigationTool tool : allNavigationTools) {
        QAction* action = actions->action(toolActionID(tool));
        if (!action) continue;
        auto* button = new ToolButton(tool, action, column);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        buttons_.push_back(button);
    }
    layout->addStretch(1);
    setWidget(column);

    // Every tool stays reachable when the window is shorter than the column.
    auto* up = new ScrollCue(ScrollCueEdge::top, this);
    up->setObjectName("toolsScrollUp");
    up->setAccessibleName(tr("Show the tools above"));
    up->setToolTip(up->accessibleName());
    auto* down = new ScrollCue(ScrollCueEdge::bottom, this);
    down->setObjectName("toolsScrollDown");
    down->setAccessibleName(tr("Show the tools below"));
    down->setToolTip(down->accessibleName());
    QObject::connect(up, &QToolButton::clicked, this, [this] { scrollPage(-1); });
    QObject::connect(down, &QToolButton::clicked, this, [this] { scrollPage(1); });
    scrollUp_ = up;
    scrollDown_ = down;
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeScrollCues(); });
    QObject::connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placeScrollCues(); });

    SelectionState& selection = selectionState(session_);
    watcher_.watch(session_.target.tool.changed());
    watcher_.watch(selection.marqueeKind.changed());
    watcher_.watch(selection.lassoKind.changed());
    watcher_.watch(selection.wandMode.changed());
    watcher_.watch(paintState(session_).brushMode.changed());
    refresh();
}

void ToolPalette::addFooter(QWidget* footer)
{
    widget()->layout()->addWidget(footer);
    static_cast<QVBoxLayout*>(widget()->layout())->setAlignment(footer, Qt::AlignHCenter);
}

ToolButton* ToolPalette::buttonFor(NavigationTool tool) const
{
    for (ToolButton* button : buttons_)
        if (button->tool == tool) return button;
    return nullptr;
}

void ToolPalette::refresh()
{
    const NavigationTool current = session_.target.tool.get();
    for (ToolButton* button : buttons_) {
        button->current = button->tool == current;
        button->symbol = toolSymbol(session_, button->tool);
        button->setAccessibleDescription(button->current ? tr("selected") : QString());
        button->update();
    }
    // A tool chosen elsewhere (by its key) scrolls into view, once laid out.
    if (current != shownTool_) {
        shownTool_ = current;
        if (ToolButton* button = buttonFor(current); button && isVisible())
            QMetaObject::invokeMethod(this, [this, button] { ensureWidgetVisible(button, 0, cueHeight); },
                                      Qt::QueuedConnection);
    }
}

bool ToolPalette::isScrollable() const { return verticalScrollBar()->maximum() > 0; }

bool ToolPalette::showsButtonWhole(NavigationTool tool) const
{
    const ToolButton* button = buttonFor(tool);
    if (!button) return false;
    const QRect inView(button->mapTo(this, QPoint(0, 0)), button->size());
    QRect visible = viewport()->geometry();
    if (scrollUp_->isVisible()) visible.setTop(scrollUp_->geometry().bottom() + 1);
    if (scrollDown_->isVisible()) visible.setBottom(scrollDown_->geometry().top() - 1);
    return visible.contains(inView);
}

void ToolPalette::scrollPage(int direction)
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + direction * std::max(buttonSide, viewport()->height() - 2 * cueHeight));
}

void ToolPalette::placeScrollCues()
{
    const QScrollBar* bar = verticalScrollBar();
    const QRect area = viewport()->geometry();
    scrollUp_->setGeometry(area.left(), area.top(), area.width(), cueHeight);
    scrollDown_->setGeometry(area.left(), area.bottom() + 1 - cueHeight, area.width(), cueHeight);
    scrollUp_->setVisible(bar->value() > bar->minimum());
    scrollDown_->setVisible(bar->value() < bar->maximum());
    scrollUp_->raise();
    scrollDown_->raise();
}

void ToolPalette::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    placeScrollCues();
}

} // namespace lv::ui

#include "ToolPalette.moc"
