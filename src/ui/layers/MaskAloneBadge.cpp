#include "ui/layers/MaskAloneBadge.h"

#include "session/EditorSession.h"
#include "ui/widgets/Symbols.h"
#include "ui/widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace lv::ui {

namespace {

class SymbolLabel final : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(Symbol symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        drawSymbol(p, symbol_, rect(), colors::onBadge);
    }

private:
    Symbol symbol_;
};

} // namespace

MaskAloneBadge::MaskAloneBadge(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), watcher_(this, [this] { refresh(); })
{
    setObjectName("maskAloneBadge");
    setAccessibleName(tr("Layer mask shown alone"));
    setFixedHeight(26);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 0, 8, 0);
    row->setSpacing(7);
    row->addWidget(new SymbolLabel(Symbol::layerMask, this));
    auto* title = new QLabel(tr("Layer Mask"), this);
    title->setFont(uiFont(12, QFont::DemiBold));
    QPalette white = title->palette();
    white.setColor(QPalette::WindowText, colors::onBadge);
    title->setPalette(white);
    row->addWidget(title);
    name_ = new QLabel(this);
    name_->setFont(uiFont(12));
    name_->setMaximumWidth(220);
    QPalette faint = name_->palette();
    faint.setColor(QPalette::WindowText, whiteAlpha(0.6));
    name_->setPalette(faint);
    row->addWidget(name_);
    close_ = new QToolButton(this);
    close_->setObjectName("stopViewingMask");
    close_->setAutoRaise(true);
    close_->setIcon(symbolIcon(Symbol::xmark, colors::onBadge));
    close_->setIconSize(QSize(10, 10));
    close_->setAccessibleName(tr("Stop viewing the mask"));
    close_->setToolTip(tr("Show the image again (or Alt-click the mask thumbnail)"));
    QObject::connect(close_, &QToolButton::clicked, this, [this] { session_.target.viewsMaskAlone.set(false); });
    row->addWidget(close_);
    parent->installEventFilter(this);
    watcher_.watch(session_.project.document.changed());
    watcher_.watch(session_.target.viewsMaskAlone.changed());
    watcher_.watch(session_.target.isMaskSelected.changed());
    watcher_.watch(session_.target.activeLayerID.changed());
    refresh();
}

QString MaskAloneBadge::layerName() const { return name_->text(); }

void MaskAloneBadge::refresh()
{
    const ImageLayer* layer = session_.maskAloneLayer();
    if (!layer) {
        hide();
        return;
    }
    const QString name = QString::fromStdString(layer->name);
    name_->setText(QFontMetrics(name_->font()).elidedText(name, Qt::ElideRight, 220));
    adjustSize();
    place();
    show();
    raise();
}

void MaskAloneBadge::place()
{
    const QWidget* area = parentWidget();
    const QSize size = sizeHint().expandedTo(QSize(0, 26));
    resize(size.width(), 26);
    move((area->width() - width()) / 2, area->height() - 14 - height());
}

bool MaskAloneBadge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void MaskAloneBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(whiteAlpha(0.14), 1));
    p.setBrush(colors::badgePlate);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
}

} // namespace lv::ui

#include "MaskAloneBadge.moc"
