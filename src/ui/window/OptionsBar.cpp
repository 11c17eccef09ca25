#include "ui/window/OptionsBar.h"

#include "color/ColorState.h"
#include "session/EditorSession.h"
#include "ui/paint/BrushControls.h"
#include "ui/paint/GradientControls.h"
#include "ui/paint/ShapeToolBar.h"
#include "ui/selection/SelectionToolBar.h"
#include "ui/text/TypeToolBar.h"
#include "ui/transform/CropToolBar.h"
#include "ui/transform/TransformInspector.h"
#include "ui/viewport/NavigationToolBar.h"
#include "ui/widgets/ScrollingStrip.h"
#include "ui/widgets/Theme.h"

#include <QCheckBox>
#include <QCoreApplication>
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
    switch (tool) {
    case NavigationTool::move: return QCoreApplication::translate("OptionsBar", "Move");
    case NavigationTool::marquee: return QCoreApplication::translate("OptionsBar", "Marquee");
    case NavigationTool::lasso: return QCoreApplication::translate("OptionsBar", "Lasso");
    case NavigationTool::wand: return QCoreApplication::translate("OptionsBar", "Magic Wand");
    case NavigationTool::crop: return QCoreApplication::translate("OptionsBar", "Crop");
    case NavigationTool::brush: return QCoreApplication::translate("OptionsBar", "Brush");
    case NavigationTool::spotHealing: return QCoreApplication::translate("OptionsBar", "Spot Healing Brush");
    case NavigationTool::cloneStamp: return QCoreApplication::translate("OptionsBar", "Clone Stamp");
    case NavigationTool::blur: return QCoreApplication::translate("OptionsBar", "Smear");
    case NavigationTool::gradient: return QCoreApplication::translate("OptionsBar", "Gradient");
    case NavigationTool::shape: return QCoreApplication::translate("OptionsBar", "Shape");
    case NavigationTool::type: return QCoreApplication::translate("OptionsBar", "Type");
    case NavigationTool::eyedropper: return QCoreApplication::translate("OptionsBar", "Eyedropper");
    case NavigationTool::hand: return QCoreApplication::translate("OptionsBar", "Hand");
    case NavigationTool::zoom: return QCoreApplication::translate("OptionsBar", "Zoom");
    case NavigationTool::idle: return QCoreApplication::translate("OptionsBar", "Select a tool");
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
    // A bar wider than the room it gets (a narrow window, a large display
    // scale, a docked panel beside it) scrolls sideways, as the type bar's
    // controls do, instead of cutting its last controls off.
    strip_ = new ScrollingStrip(this);
    strip_->setObjectName("optionsBarStrip");
    strip_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* holder = new QHBoxLayout(strip_->row());
    holder->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(strip_);
    watcher_.watch(session_.target.tool.changed());
    rebuild();
}

void OptionsBar::rebuild()
{
    const NavigationTool tool = session_.target.tool.get();
    if (bar_ && tool == shown_) return;
    shown_ = tool;
    delete bar_;
    bar_ = makeBar(tool);
    strip_->row()->layout()->addWidget(bar_);
}

QWidget* OptionsBar::makeBar(NavigationTool tool)
{
    QWidget* host = strip_->row();
    if (tool == NavigationTool::hand || tool == NavigationTool::zoom) return new NavigationToolBar(session_, tool, host);
    if (tool == NavigationTool::move) return new TransformInspector(session_, host);
    if (tool == NavigationTool::crop) return new CropToolBar(session_, host);
    if (tool == NavigationTool::marquee || tool == NavigationTool::lasso || tool == NavigationTool::wand)
        return new SelectionToolBar(session_, host);
    if (tool == NavigationTool::type) return new TypeToolBar(session_, host);
    if (tool == NavigationTool::shape) return new ShapeToolBar(session_, host);
    auto* bar = new QWidget(host);
    bar->setFont(optionsBarFont());
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(16);
    if (isPainting(tool) || tool == NavigationTool::gradient) {
        // These bars hold their own titles and hide what a mode does not use.
        if (isPainting(tool))
            row->addWidget(new BrushControls(session_, bar), 1);
        else
            row->addWidget(new GradientControls(session_, bar), 1);
        return bar;
    }
    row->addWidget(titleLabel(optionsBarTitle(tool), bar));
    if (tool == NavigationTool::eyedropper) {
        auto* ring = new QCheckBox(tr("Sample Ring"), bar);
        ColorState& color = colorState(session_);
        ring->setChecked(color.showsSampleRing.get());
        QObject::connect(ring, &QCheckBox::toggled, bar, [&color](bool on) { color.showsSampleRing.set(on); });
        row->addWidget(ring);
    }
    row->addStretch(1);
    return bar;
}

} // namespace lv::ui
