/*
 * Shows the notes on a Photoshop conversion and the sliders for developing a RAW file, and hands
 * each answer to the session under the id of its request. The first sheet fills its texts and list
 * from one stored request, so a new state arrives by replacing that request and refreshing. In the
 * second, the rows write into one shared settings value; each change raises a revision and
 * restarts a rest timer, whose timeout starts an asynchronous render. The rendered picture is
 * shown only if the revision is still the one it started from. Confirming sends the settings as
 * they stand, without waiting for a preview.
 */
#include "ui/document/ImportSheets.h"

#include "import/ImportImages.h"
#include "import/PhotoshopHandOff.h"
#include "import/RawDevelop.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ThumbnailImage.h"
#include "ui/widgets/ValueRow.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace lv::ui {

namespace {

// The roles start at UserRole + 1 because refresh() keeps the note's id under UserRole itself.
constexpr int noteNameRole = Qt::UserRole + 1;
constexpr int noteMessageRole = Qt::UserRole + 2;
constexpr int noteSpacing = 4;
// paint() and sizeHint() both build on this and noteSpacing; changing the layout in only one of
// them cuts text off or leaves gaps.
constexpr int notePadding = 4;
// The preview is rendered at most this large on its longer side.
constexpr double previewLimit = 800;
// Slider moves closer together than this make one render of the last settings.
constexpr int restMilliseconds = 60;

QLabel* sheetTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(uiFont(17, QFont::Bold));
    label->setWordWrap(true);
    return label;
}

QLabel* secondaryText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1").arg(styleColor(colors::secondaryText)));
    label->setWordWrap(true);
    return label;
}

// A conversion note: the layer's name as a headline, the note below it, wrapped.
class ConversionNoteDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws both texts itself and never calls the base class, so no selection or hover background
    // appears. The name stays on one line, elided at the right, while the message wraps in the
    // height that remains.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QRect box = option.rect.adjusted(8, notePadding, -8, -notePadding);
        const QFont name = uiFont(13, QFont::DemiBold), body = uiFont(13);
        const int nameHeight = QFontMetrics(name).height();
        painter->setPen(colors::text);
        painter->setFont(name);
        painter->drawText(QRect(box.left(), box.top(), box.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(name).elidedText(index.data(noteNameRole).toString(), Qt::ElideRight,
                                                        box.width()));
        painter->setFont(body);
        painter->drawText(QRect(box.left(), box.top() + nameHeight + noteSpacing, box.width(),
                                box.height() - nameHeight - noteSpacing),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data(noteMessageRole).toString());
        painter->restore();
    }

    // The row height follows from wrapping the message at the width paint() will use, which is the
    // row less 8 on each side. A 476 wide row measures at 460; a row without a width yet measures
    // at 440, and a very narrow one at no less than 100. The 100000 high rectangle merely leaves
    // the wrapped text room to grow.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int width = std::max(100, option.rect.width() > 0 ? option.rect.width() - 16 : 440);
        const int nameHeight = QFontMetrics(uiFont(13, QFont::DemiBold)).height();
        const QRect message = QFontMetrics(uiFont(13)).boundingRect(
            QRect(0, 0, width, 100000), Qt::TextWordWrap, index.data(noteMessageRole).toString());
        return {width + 16, notePadding + nameHeight + noteSpacing + message.height() + notePadding};
    }
};

} // namespace

// ---- PSDConversionSheet ----------------------------------------------------------------------------

PSDConversionSheet::PSDConversionSheet(std::shared_ptr<EditorSession> session, PSDConversionRequest request,
                                       QWidget* parent)
    : Sheet(std::move(session), QString::fromStdString(request.confirmTitle), parent), request_(std::move(request))
{
    // The base class is initialised before the members, so it reads confirmTitle before request is
    // moved into request_.
    setObjectName("psdConversionSheet");
    setWindowTitle(tr("Photoshop File"));
    setMinimumSize(520, 360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    title_ = sheetTitle({}, this);
    column->addWidget(title_);
    explanation_ = secondaryText({}, this);
    column->addWidget(explanation_);

    body_ = new QStackedWidget(this);
    body_->setMinimumHeight(180);
    reading_ = new QWidget(body_);
    auto* readingRow = new QHBoxLayout(reading_);
    readingRow->setSpacing(10);
    readingRow->addStretch(1);
    auto* spinner = new QProgressBar(reading_);
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 10);
    spinner->setAccessibleName(tr("Reading"));
    readingRow->addWidget(spinner);
    readingRow->addWidget(secondaryText(tr("Reading the Photoshop file…"), reading_));
    readingRow->addStretch(1);
    body_->addWidget(reading_);

    list_ = new QListView(body_);
    list_->setObjectName("conversionNotes");
    list_->setAccessibleName(tr("What will be converted"));
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setWordWrap(true);
    // Messages wrap to different heights, so the view must ask for the size of each row instead of
    // reusing the first one's.
    list_->setUniformItemSizes(false);
    // Lays the rows out again when the view is resized, since a new width changes where messages
    // wrap and so their heights.
    list_->setResizeMode(QListView::Adjust);
    model_ = new QStandardItemModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new ConversionNoteDelegate(list_));
    body_->addWidget(list_);
    column->addWidget(body_, 1);
    column->addWidget(buttonBox());
    // Comes last because it writes to the labels, the model, the stack and the confirming button.
    refresh();
}

// Runs here and not in the base destructor, where a virtual call would no longer reach this
// class's cancelled() and request_ would be gone.
PSDConversionSheet::~PSDConversionSheet() { cancelIfOpen(); }

void PSDConversionSheet::setRequest(PSDConversionRequest request)
{
    // A request with another id belongs to a different question and is ignored. An equal one is
    // skipped so that the list is not cleared and rebuilt for nothing.
    if (request.id != request_.id || request == request_) return;
    request_ = std::move(request);
    refresh();
}

void PSDConversionSheet::refresh()
{
    title_->setText(QString::fromStdString(request_.title));
    confirmButton()->setText(QString::fromStdString(request_.confirmTitle));
    explanation_->setText(request_.isReading ? tr("Reading the file to see what needs converting.")
                                             : tr("Lithovanta will convert these Photoshop features. Nothing is "
                                                  "applied until you continue."));
    // One row per note, in order, even when two layers share a name.
    model_->clear();
    for (const PSDConversion& note : request_.conversions) {
        auto* item = new QStandardItem;
        const QString name = QString::fromStdString(note.layerName), message = QString::fromStdString(note.message);
        item->setData(name, noteNameRole);
        item->setData(message, noteMessageRole);
        // The texts live in custom roles that only the delegate reads, so assistive tools need
        // them joined here, as in "Layer 1: message".
        item->setData(name + QStringLiteral(": ") + message, Qt::AccessibleTextRole);
        item->setData(QString::fromStdString(note.id.toString()), Qt::UserRole);
        model_->appendRow(item);
    }
    body_->setCurrentWidget(request_.isReading ? reading_ : static_cast<QWidget*>(list_));
    // canConfirm() depends on isReading, so the button has to be brought up to date whenever
    // request_ changes.
    refreshConfirmButton();
}

void PSDConversionSheet::confirmed() { resolveConversionRequest(session(), request_.id, true); }

void PSDConversionSheet::cancelled() { resolveConversionRequest(session(), request_.id, false); }

// ---- RawDevelopSheet -------------------------------------------------------------------------------

// The preview: a dark rounded plate, the picture fitted inside it, and a
// busy bar while a render is under way.
class RawPreviewArea final : public QWidget {
    Q_OBJECT
public:
    explicit RawPreviewArea(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(560, 340);
        setAccessibleName(tr("Preview"));
        busy_ = new QProgressBar(this);
        busy_->setRange(0, 0);
        busy_->setTextVisible(false);
        busy_->setAccessibleName(tr("Rendering the preview"));
        // Placed once, at (240, 165) in the 560 by 340 area; this relies on the fixed size having
        // been set above.
        busy_->setGeometry((width() - 80) / 2, (height() - 10) / 2, 80, 10);
    }

    void setImage(QImage image)
    {
        image_ = std::move(image);
        update();
    }
    void setWorking(bool working) { busy_->setVisible(working); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(plate, colors::pictureDim);
        if (image_.isNull()) return;
        // Small pictures are enlarged too. An 800 by 600 picture is limited by the height: 340 /
        // 600 scales it to about 453 by 340, leaving some 53 of plate on the left and right.
        QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        QPainterPath clip;
        clip.addRoundedRect(target, 6, 6);
        p.setClipPath(clip);
        p.drawImage(target, image_);
    }

private:
    QImage image_;
    QProgressBar* busy_;
};

namespace {

// One slider: its range, its display and, as a pointer to member, the setting it edits, which lets
// a single loop build and bind all the rows.
struct SliderSpec {
    const char* title;
    double low, high;
    int decimals;
    const char* unit;
    float RawDevelopSettings::*field;
};

// The order must match RawDevelopSheet::Setting, because row() uses the enum's value as an index
// into rows_.
const SliderSpec sliderSpecs[] = {
    {QT_TRANSLATE_NOOP("lv::ui::RawDevelopSheet", "Exposure"), -3, 3, 2, "EV", &RawDevelopSettings::exposure},
    {QT_TRANSLATE_NOOP("lv::ui::RawDevelopSheet", "Temperature"), 2000, 12000, 0, "K", &RawDevelopSettings::temperature},
    {QT_TRANSLATE_NOOP("lv::ui::RawDevelopSheet", "Tint"), -150, 150, 0, "", &RawDevelopSettings::tint},
    {QT_TRANSLATE_NOOP("lv::ui::RawDevelopSheet", "Boost"), 0, 1, 2, "", &RawDevelopSettings::boost},
};

} // namespace

RawDevelopSheet::RawDevelopSheet(std::shared_ptr<EditorSession> session, RawDevelopRequest request, QWidget* parent)
    : Sheet(std::move(session), tr("Import"), parent),
      request_(std::move(request)),
      settings_(request_.settings),
      pixelBudget_(remainingPixelBudget(this->session()))
{
    // The session parameter has been moved into the base by now, hence this->session() in the
    // initialisers. settings_ copies from request_, which therefore has to stay declared before
    // it.
    setObjectName("rawDevelopSheet");
    setWindowTitle(tr("Develop RAW File"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(sheetTitle(
        tr("Develop \u201C%1\u201D").arg(QString::fromStdString(request_.file.filename().string())), this));
    area_ = new RawPreviewArea(this);
    column->addWidget(area_);

    for (int i = 0; i < 4; ++i) {
        const SliderSpec& s = sliderSpecs[i];
        ValueRowSpec spec;
        spec.title = tr(s.title);
        spec.low = s.low;
        spec.high = s.high;
        spec.decimals = s.decimals;
        spec.step = s.decimals ? 0.01 : 1;
        // A 300th of the range, so sliders of very different spans behave alike: 0.02 for
        // exposure, about 33 for temperature, 1 for tint.
        spec.sensitivity = (s.high - s.low) / 300;
        spec.unit = QString::fromLatin1(s.unit);
        auto* row = new ValueRow(spec, this);
        row->setLabelWidth(90);
        // Taken from the untranslated title, so the object name is the same in every language.
        row->setObjectName(QString::fromLatin1(s.title).toLower());
        const auto field = s.field;
        row->bind({[this, field] { return double(settings_.*field); },
                   [this, field](double value) {
                       // Compared as float, the type stored: a double 0.1 differs from the float
                       // 0.1, so without the cast an unchanged value would count as a change and
                       // start a render.
                       if (settings_.*field == float(value)) return;
                       settings_.*field = float(value);
                       settingsChanged();
                   }});
        rows_[i] = row;
        column->addWidget(row);
    }

    reset_ = buttonBox()->addButton(tr("Reset"), QDialogButtonBox::ResetRole);
    reset_->setObjectName("reset");
    reset_->setAutoDefault(false);
    connect(reset_, &QPushButton::clicked, this, [this] { reset(); });
    column->addWidget(buttonBox());

    rest_.setSingleShot(true);
    rest_.setInterval(restMilliseconds);
    connect(&rest_, &QTimer::timeout, this, [this] { render(); });
    // Reset is enabled only while it would change something; settings_.reset() returns the
    // restored settings and leaves settings_ alone.
    reset_->setEnabled(settings_ != settings_.reset());
    setWorking(true);
    // The first preview renders at once.
    QTimer::singleShot(0, this, [this] { render(); });
}

RawDevelopSheet::~RawDevelopSheet() { cancelIfOpen(); }

void RawDevelopSheet::reset()
{
    if (isFinished() || settings_ == settings_.reset()) return;
    settings_ = settings_.reset();
    // The settings changed behind the rows' backs, so each has to read its value again.
    for (ValueRow* row : rows_) row->refresh();
    settingsChanged();
}

// Raising the revision makes any render already under way outdated, even before the timer starts
// the next one.
void RawDevelopSheet::settingsChanged()
{
    ++revision_;
    reset_->setEnabled(settings_ != settings_.reset());
    rest_.start(); // restarts the wait: a run of moves renders once, with the last settings
}

void RawDevelopSheet::setWorking(bool working)
{
    working_ = working;
    area_->setWorking(working);
}

void RawDevelopSheet::render()
{
    // A queued first render or a timeout can still arrive after the sheet was answered.
    if (isFinished()) return;
    setWorking(true);
    const int64_t revision = revision_;
    // The lambda captures nothing: it is a temporary that is gone once the coroutine suspends,
    // whereas parameters are copied into the coroutine's frame. If a render starts at revision 3
    // and a slider moves meanwhile, revision_ is 4 on return and the picture is dropped.
    [](QPointer<RawDevelopSheet> self, std::filesystem::path file, RawDevelopSettings settings, int64_t budget,
       int64_t revision) -> QCoro::Task<> {
        auto rendering = renderRawPreview(std::move(file), settings, previewLimit, budget);
        std::optional<gfx::ImageRef> image = co_await rendering;
        // The sheet may have been destroyed or answered during the wait, so self is checked before
        // any member is touched.
        if (!self || self->isFinished()) co_return;
        // Overtaken by a newer change: its render shows instead.
        if (revision == self->revision_ && image) {
            self->preview_ = std::move(*image);
            self->area_->setImage(thumbnailImage(*self->preview_, 1));
            ++self->renders_;
        }
        self->setWorking(false);
    }(this, request_.file, settings_, pixelBudget_, revision);
}

void RawDevelopSheet::confirmed()
{
    // Stops a pending render; settings_ already holds the last slider move, so nothing is lost.
    rest_.stop();
    finishRawDevelop(session(), request_.id, settings_);
}

void RawDevelopSheet::cancelled()
{
    rest_.stop();
    // An empty optional stands for cancelling, as opposed to confirming with unchanged settings.
    finishRawDevelop(session(), request_.id, std::nullopt);
}

} // namespace lv::ui

#include "ImportSheets.moc"
