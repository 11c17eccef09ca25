/*
 * Builds the panel's widgets once, then keeps three of them in step with the session. The
 * constructor lays out the header with its count and a stack of two pages, starts watching the
 * document's change notice, and calls refresh for the first state. From then on refresh reads the
 * document anew and sets the count, the page and the hint. The width takes another path: it is
 * clamped to the panel's limits when it is read from the settings and again when it is set.
 */
#include "ui/LayersPanel.h"

#include "session/EditorSession.h"
#include "session/SettingsStore.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lv::ui {

namespace {

// A frame without a shape draws nothing itself, so what shows is its background in the Window
// colour; that needs auto-fill switched on.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, colors::divider);
    line->setPalette(p);
    return line;
}

QLabel* styledLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// Draws the symbol afresh at each paint instead of stretching a picture. Its Q_OBJECT stands in a
// .cpp, which is why the file ends by including its own .moc.
class SymbolView final : public QWidget {
    Q_OBJECT
public:
    SymbolView(Symbol symbol, int side, QWidget* parent) : QWidget(parent), symbol_(symbol)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        drawSymbol(p, symbol_, rect(), colors::secondaryText);
    }

private:
    Symbol symbol_;
};

} // namespace

LayersPanel::LayersPanel(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), watcher_(this, [this] { refresh(); })
{
    setAccessibleName(tr("Layers"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colors::panel);
    setPalette(p);
    const double stored = double(layersPanelSettings::width.read(session_.settings()));
    // The stored number may lie outside the limits: 500 gives 352 and 100 gives 202.
    setFixedWidth(int(std::clamp(stored, layersPanelSettings::minWidth, layersPanelSettings::maxWidth)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 18, 18, 18);
    headerRow->addWidget(styledLabel(tr("Layers"), uiFont(12, QFont::DemiBold), colors::text, header));
    headerRow->addStretch(1);
    count_ = styledLabel("0", uiFont(11), colors::tertiaryText, header);
    count_->setObjectName("layerCount");
    headerRow->addWidget(count_);
    column->addWidget(header);
    column->addWidget(divider(this));

    content_ = new QStackedWidget(this);
    auto* empty = new QWidget(content_);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new SymbolView(Symbol::layers, 30, empty), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(styledLabel(tr("No layers yet"), uiFont(12, QFont::Medium), colors::secondaryText, empty), 0,
                           Qt::AlignHCenter);
    // Left empty because the wording depends on whether a document is open; refresh fills it in.
    emptyDetail_ = styledLabel({}, uiFont(11), colors::secondaryText, empty);
    emptyDetail_->setAlignment(Qt::AlignHCenter);
    emptyDetail_->setWordWrap(true);
    emptyColumn->addWidget(emptyDetail_);
    emptyColumn->addStretch(1);
    // The order of the pages matters: refresh picks them by index, 0 for this one and 1 for the
    // list.
    content_->addWidget(empty);
    // The layer list takes this place.
    content_->addWidget(new QWidget(content_));
    column->addWidget(content_, 1);

    // Comes after the widgets are made, since refresh writes to the count, the stack and the hint
    // without checking them.
    watcher_.watch(session_.project.document.changed());
    refresh();
}

void LayersPanel::setPanelWidth(double width)
{
    const double clamped = std::clamp(width, layersPanelSettings::minWidth, layersPanelSettings::maxWidth);
    setFixedWidth(int(clamped));
    // Stores the same whole number that is shown, so 251.9 becomes 251 in both places.
    layersPanelSettings::width.write(session_.settings(), int64_t(clamped));
}

QString LayersPanel::countText() const { return count_->text(); }

void LayersPanel::refresh()
{
    const auto& doc = session_.document();
    // No open document counts as zero layers and so shows the empty page; only the hint tells the
    // two cases apart.
    const size_t count = doc ? doc->layers.size() : 0;
    count_->setText(QString::number(qulonglong(count)));
    content_->setCurrentIndex(count > 0 ? 1 : 0);
    emptyDetail_->setText(doc ? tr("Import an image or add a blank layer.") : tr("Create a canvas or import an image."));
}

} // namespace lv::ui

#include "LayersPanel.moc"
