#include "ui/viewport/NavigationToolBar.h"

#include "session/EditorSession.h"
#include "ui/widgets/ArrowStepping.h"
#include "ui/widgets/CanvasFocus.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ValueRow.h"
#include "viewport/ViewportCommands.h"
#include "viewport/ViewportState.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace lv::ui {

namespace {
constexpr double minPercent = 0.1;
constexpr double maxPercent = 3200;
} // namespace

QString zoomFieldText(double zoom)
{
    QString text = QString::asprintf("%.2f", zoom * 100);
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    if (text.contains(QLatin1Char('.'))) text.remove(trailingZeros);
    return text;
}

std::optional<double> typedZoomPercentage(const QString& text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char('%'));
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value) || !(value > 0)) return std::nullopt;
    return value;
}

NavigationToolBar::NavigationToolBar(EditorSession& session, NavigationTool tool, QWidget* parent)
    : QWidget(parent), session_(session), watcher_(this, [this] { refresh(); })
{
    setFont(optionsBarFont());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);
    auto* title = new QLabel(tool == NavigationTool::hand ? tr("Pan") : tr("Zoom"), this);
    title->setFont(optionsBarTitleFont());
    row->addWidget(title);
    if (tool == NavigationTool::zoom) {
        auto* group = new QHBoxLayout;
        group->setSpacing(2);
        field_ = new QLineEdit(this);
        field_->setObjectName("zoomField");
        field_->setFixedWidth(72);
        field_->setAlignment(Qt::AlignRight);
        field_->setPlaceholderText(tr("Zoom"));
        field_->setAccessibleName(tr("Zoom percentage"));
        field_->setToolTip(tr("Zoom percentage (0.1\u20133200%). Press Return to apply."));
        field_->installEventFilter(this);
        QObject::connect(field_, &QLineEdit::editingFinished, this, [this] { commit(); });
        applyArrowStepping(
            field_, 1, [this] { return steppingValue(); }, [this](double v) { setPercentage(v); });
        group->addWidget(field_);
        sign_ = new QLabel(QStringLiteral("%"), this);
        sign_->setObjectName("zoomScrub");
        sign_->setAccessibleName(tr("Zoom percentage"));
        new NumericScrub(sign_, {1, minPercent, maxPercent, 0},
                         {[this] { return viewportState(session_).viewport.get().zoom * 100; },
                          [this](double v) { setPercentage(v); }});
        group->addWidget(sign_);
        row->addLayout(group);
        watcher_.watch(viewportState(session_).viewport.changed());
        watcher_.watch(session_.project.document.changed());
        watcher_.watch(session_.busy.showsBusy.changed());
    }
    row->addStretch(1);
    refresh();
}

NavigationToolBar::~NavigationToolBar()
{
    // The field finishes its editing as it is torn down, after the bar's own parts are gone.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
    if (field_) field_->removeEventFilter(this);
}

bool NavigationToolBar::eventFilter(QObject* watched, QEvent* event)
{
    // Return and Escape leave the field (which commits it) for the canvas.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            commit();
            requestCanvasFocus(session_);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NavigationToolBar::refresh()
{
    if (!field_) return;
    field_->setEnabled(session_.document().has_value() && !session_.busy.showsBusy.get());
    if (field_->hasFocus()) return; // what is typed stays until it is committed
    displayed_ = zoomFieldText(viewportState(session_).viewport.get().zoom);
    field_->setText(displayed_);
}

void NavigationToolBar::commit()
{
    if (!field_) return;
    if (field_->text() != displayed_) {
        const auto percent = typedZoomPercentage(field_->text());
        if (percent && !session_.busy.isProjectBusy.get()) zoomViewport(session_, *percent / 100);
    }
    displayed_ = zoomFieldText(viewportState(session_).viewport.get().zoom);
    field_->setText(displayed_);
}

void NavigationToolBar::setPercentage(double percent)
{
    percent = std::isnan(percent) ? minPercent : std::clamp(percent, minPercent, maxPercent);
    field_->setText(QString::asprintf("%g", percent));
    commit();
}

// Only the digits and points of the text, in their order; else the zoom.
double NavigationToolBar::steppingValue() const
{
    QString digits;
    for (const QChar c : field_->text())
        if (c.isDigit() || c == QLatin1Char('.')) digits += c;
    bool ok = false;
    const double value = QLocale::c().toDouble(digits, &ok);
    return ok ? value : viewportState(session_).viewport.get().zoom * 100;
}

} // namespace lv::ui
