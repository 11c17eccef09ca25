/*
 * Shows the title and controls of the session's current tool in a bar of fixed height. The
 * constructor watches the tool's change notice and calls rebuild once for the first bar; each
 * later notice leads to rebuild again. Rebuild throws the old bar away with all its controls and
 * makes a new one, so nothing in a bar may be relied on after the tool changes. Controls read from
 * and write to the session directly.
 */
#include "ui/OptionsBar.h"

#include "color/ColorState.h"
#include "session/EditorSession.h"
#include "ui/BrushControls.h"
#include "ui/GradientControls.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lv::ui {

namespace {

QLabel* titleLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(optionsBarTitleFont());
    return label;
}

} // namespace

QString optionsBarTitle(NavigationTool tool)
{
    // There is no default case, so a compiler can warn when a new tool lacks a title. A value
    // outside the list gets an empty one.
    switch (tool) {
    case NavigationTool::move: return "Move";
    case NavigationTool::marquee: return "Marquee";
    case NavigationTool::lasso: return "Lasso";
    case NavigationTool::wand: return "Magic Wand";
    case NavigationTool::crop: return "Crop";
    case NavigationTool::brush: return "Brush";
    case NavigationTool::spotHealing: return "Spot Healing Brush";
    case NavigationTool::cloneStamp: return "Clone Stamp";
    case NavigationTool::blur: return "Smear";
    case NavigationTool::gradient: return "Gradient";
    case NavigationTool::shape: return "Shape";
    case NavigationTool::type: return "Type";
    case NavigationTool::eyedropper: return "Eyedropper";
    case NavigationTool::hand: return "Hand";
    case NavigationTool::zoom: return "Zoom";
    case NavigationTool::idle: return "Select a tool";
    }
    return {};
}

OptionsBar::OptionsBar(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), watcher_(this, [this] { rebuild(); })
{
    setFixedHeight(42);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colors::panel);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    watcher_.watch(session_.target.tool.changed());
    rebuild();
}

void OptionsBar::rebuild()
{
    const NavigationTool tool = session_.target.tool.get();
    // A notice for the tool already shown keeps the bar and whatever its controls hold. Without a
    // bar the call goes on, whatever shown_ says.
    if (bar_ && tool == shown_) return;
    shown_ = tool;
    // Deleting the bar also takes it out of the layout and ends the connections made with it as
    // their context.
    delete bar_;
    bar_ = new QWidget(this);
    bar_->setFont(optionsBarFont());
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(16);
    // Leaves before the title and the closing stretch are added, because the controls get the
    // whole row.
    if (isPainting(tool) || tool == NavigationTool::gradient) {
        // These bars hold their own titles and hide what a mode does not use.
        if (isPainting(tool))
            row->addWidget(new BrushControls(session_, bar_), 1);
        else
            row->addWidget(new GradientControls(session_, bar_), 1);
        layout()->addWidget(bar_);
        return;
    }
    row->addWidget(titleLabel(optionsBarTitle(tool), bar_));
    if (tool == NavigationTool::eyedropper) {
        auto* ring = new QCheckBox("Sample Ring", bar_);
        ColorState& color = colorState(session_);
        // Set before the connection is made, so showing the stored state does not write it back.
        ring->setChecked(color.showsSampleRing.get());
        // The colour state is held by reference and must outlive the bar; with bar_ as context the
        // link ends when the bar is deleted.
        QObject::connect(ring, &QCheckBox::toggled, bar_, [&color](bool on) { color.showsSampleRing.set(on); });
        row->addWidget(ring);
    }
    row->addStretch(1);
    layout()->addWidget(bar_);
}

} // namespace lv::ui
