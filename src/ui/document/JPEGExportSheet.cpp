#include "ui/document/JPEGExportSheet.h"

#include "ui/widgets/ValueRow.h"

#include "platform/system/MainThread.h"
#include "platform/system/SerialWorker.h"
#include "platform/system/TaskHandle.h"
#include "session/EditorSession.h"
#include "ui/document/JPEGPreview.h"
#include "ui/widgets/DialogColorSwatch.h"
#include "ui/widgets/KeyText.h"
#include "ui/widgets/Symbols.h"
#include "ui/widgets/Theme.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lv::ui {

namespace {

constexpr double encodeDelay = 0.2; // seconds: a dragged slider starts one encode, not one per step

bool sameOptions(const JPEGOptions& a, const JPEGOptions& b)
{
    return a.quality == b.quality && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The decoded file as Qt sees it, over the same pixels (the preview may be
// as large as 8192 pixels a side): the QImage keeps the image alive.
QImage qImage(const gfx::ImageRef& image)
{
    if (!image) return {};
    const auto pixels = image->tryPixels();
    if (!pixels) return {};
    const QImage::Format format =
        image->isGray() ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888_Premultiplied;
    return QImage(
        pixels->data, image->width(), image->height(), static_cast<qsizetype>(pixels->rowBytes), format,
        [](void* kept) { delete static_cast<gfx::ImageRef*>(kept); }, new gfx::ImageRef(image));
}

QString integerText(int64_t value) { return QLocale().toString(static_cast<qlonglong>(value)); }

} // namespace

double storedJPEGQuality(const SettingsStore& store)
{
    return std::clamp(jpegExportSettings::quality.read(store), 0.0, 1.0);
}

JPEGExportSheet::JPEGExportSheet(ExportRaster raster, std::shared_ptr<EditorSession> session, Finish finish,
                                 QWidget* parent, JPEGEncoding encoding)
    : Sheet(std::move(session), tr("Export\u2026"), parent),
      raster_(std::move(raster)),
      finish_(std::move(finish)),
      encoding_(std::move(encoding)),
      scheduler_(this->session().scheduler())
{
    if (!encoding_.encode) encoding_.encode = &ImageExporter::makeJPEG;
    if (!encoding_.worker) encoding_.worker = &ImageExporter::worker();
    options_.quality = storedJPEGQuality(this->session().settings());

    setObjectName("jpegExportSheet");
    setWindowTitle(tr("Export JPEG"));
    const int pixelWidth = raster_.image ? raster_.image->width() : 0;
    const int pixelHeight = raster_.image ? raster_.image->height() : 0;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Header: title, then the zoom of the preview.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(tr("Export JPEG"), this);
    title->setFont(uiFont(17, QFont::Bold));
    header->addWidget(title);
    header->addStretch(1);
    const auto headerButton = [&](const char* name) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setAutoRaise(true);
        header->addWidget(button);
        return button;
    };
    fit_ = headerButton("previewFit");
    fit_->setText(tr("Fit"));
    fit_->setAccessibleName(tr("Show the whole image"));
    fit_->setToolTip(localKeyText(tr("Show the whole image (\u23180)")));
    QObject::connect(fit_, &QToolButton::clicked, this, [this] { runZoom(PreviewZoomCommand::fit); });
    zoomIn_ = headerButton("previewZoomIn");
    zoomIn_->setIcon(symbolIcon(Symbol::zoomIn, colors::text));
    zoomIn_->setAccessibleName(tr("Zoom in"));
    QObject::connect(zoomIn_, &QToolButton::clicked, this, [this] { runZoom(PreviewZoomCommand::zoomIn); });
    zoomOut_ = headerButton("previewZoomOut");
    zoomOut_->setIcon(symbolIcon(Symbol::zoomOut, colors::text));
    zoomOut_->setAccessibleName(tr("Zoom out"));
    QObject::connect(zoomOut_, &QToolButton::clicked, this, [this] { runZoom(PreviewZoomCommand::zoomOut); });
    column->addLayout(header);
    column->addSpacing(-8);

    // The preview area with the spinner over it while the shown file is not the current one.
    auto* area = new QWidget(this);
    area->setFixedSize(int(jpegZoom::areaWidth), int(jpegZoom::areaHeight));
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    preview_ = new JPEGPreview(area);
    preview_->setAccessibleName(tr("Preview of the JPEG file"));
    preview_->onZoomRequest = [this](std::optional<double> zoom) { setZoom(zoom); };
    stack->addWidget(preview_, 0, 0);
    spinner_ = new QWidget(area);
    spinner_->setObjectName("encodeSpinner");
    spinner_->setAttribute(Qt::WA_StyledBackground);
    spinner_->setStyleSheet("#encodeSpinner { background: " + styleColor(colors::busyOverlay) + "; border-radius: 8px; }");
    auto* spinnerLayout = new QHBoxLayout(spinner_);
    spinnerLayout->setContentsMargins(16, 12, 16, 12);
    auto* busy = new QProgressBar(spinner_);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(80, 6);
    spinnerLayout->addWidget(busy);
    stack->addWidget(spinner_, 0, 0, Qt::AlignCenter);
    column->addWidget(area);

    // Quality, in whole percent.
    ValueRowSpec qualitySpec;
    qualitySpec.title = tr("Quality");
    qualitySpec.low = 0;
    qualitySpec.high = 100;
    qualitySpec.unit = QStringLiteral("%");
    quality_ = new ValueRow(qualitySpec, this);
    quality_->setObjectName("jpegQuality");
    quality_->bind({[this] { return double(std::llround(options_.quality * 100)); },
                    [this](double percent) { setQuality(percent / 100); }});
    column->addWidget(quality_);

    // Background.
    auto* backgroundRow = new QHBoxLayout;
    backgroundRow->setSpacing(8);
    backgroundRow->addWidget(new QLabel(tr("Background for transparency"), this));
    swatch_ = new DialogColorSwatch(sharedSession(), "JPEG Background", tr("Color that fills transparent areas"), this);
    swatch_->setObjectName("jpegBackground");
    swatch_->setColor({options_.red, options_.green, options_.blue});
    swatch_->onColorChange = [this](const PaletteColor& c) { setBackground(c); };
    backgroundRow->addWidget(swatch_);
    backgroundRow->addStretch(1);
    column->addLayout(backgroundRow);

    // Picture, status and the buttons.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    auto* info = new QLabel(integerText(pixelWidth) + " \u00D7 " + integerText(pixelHeight) + " px \u00B7 sRGB", this);
    info->setObjectName("pictureInfo");
    QPalette secondary = info->palette();
    secondary.setColor(QPalette::WindowText, colors::secondaryText);
    info->setPalette(secondary);
    bottom->addWidget(info);
    bottom->addStretch(1);
    status_ = new QLabel(this);
    status_->setObjectName("encodeStatus");
    status_->setMaximumWidth(240);
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(status_);
    bottom->addWidget(buttonBox());
    column->addLayout(bottom);

    // The View menu's zoom keys, which the window-modal dialog keeps from the window.
    const auto zoomKey = [this](QKeySequence keys, PreviewZoomCommand command) {
        auto* shortcut = new QShortcut(keys, this);
        QObject::connect(shortcut, &QShortcut::activated, this, [this, command] { runZoom(command); });
    };
    zoomKey(chordSequence('0', ChordModifier::command), PreviewZoomCommand::fit);
    zoomKey(chordSequence('1', ChordModifier::command), PreviewZoomCommand::actual);
    zoomKey(chordSequence('=', ChordModifier::command), PreviewZoomCommand::zoomIn);
    zoomKey(chordSequence('+', ChordModifier::command), PreviewZoomCommand::zoomIn);
    zoomKey(chordSequence('-', ChordModifier::command), PreviewZoomCommand::zoomOut);

    refresh();
}

JPEGExportSheet::~JPEGExportSheet()
{
    cancelIfOpen();
    encodeDelay_.cancel();
    if (encodeTask_) encodeTask_->cancel();
}

void JPEGExportSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (started_) return;
    started_ = true;
    startEncode();
}

void JPEGExportSheet::setQuality(double quality)
{
    if (!std::isfinite(quality)) return;
    quality = std::clamp(quality, 0.0, 1.0);
    if (quality == options_.quality) return;
    options_.quality = quality;
    quality_->refresh();
    optionsChanged();
}

void JPEGExportSheet::setBackground(const PaletteColor& color)
{
    const PaletteColor c = color.clamped();
    if (c.red == options_.red && c.green == options_.green && c.blue == options_.blue) return;
    options_.red = c.red;
    options_.green = c.green;
    options_.blue = c.blue;
    swatch_->setColor(c);
    optionsChanged();
}

bool JPEGExportSheet::isReady() const
{
    return result_ && readyOptions_ && sameOptions(*readyOptions_, options_) && !error_;
}

void JPEGExportSheet::optionsChanged()
{
    if (started_ && !isFinished()) startEncode();
    else refresh();
}

// One run per value of the options: the wait, the encode on the exporter's
// worker and the hand-back all check the run's own stop request, so a result
// for an older value never replaces a newer one.
void JPEGExportSheet::startEncode()
{
    if (encodeTask_) encodeTask_->cancel();
    encodeDelay_.cancel();
    auto task = std::make_shared<TaskHandle>();
    encodeTask_ = task;
    error_.reset();
    refresh();

    const JPEGOptions options = options_;
    const QPointer<JPEGExportSheet> self(this);
    const ExportRaster raster = raster_;
    auto encode = encoding_.encode;
    SerialWorker* worker = encoding_.worker;
    auto delayed = scheduler_.schedule(encodeDelay, [self, task, options, raster, encode, worker] {
        if (!self || task->isCancelled()) return;
        worker->post([self, task, options, raster, encode] {
            using Outcome = Expected<JPEGResult, ExportError>;
            auto outcome = std::make_shared<Outcome>(unexpected(ExportError::of(ExportError::Code::cancelled)));
            if (!task->isCancelled() && raster.image) {
                try {
                    *outcome = encode(*raster.image, options, raster.resolution, task->token());
                } catch (...) {
                    *outcome = unexpected(ExportError::of(ExportError::Code::encode));
                }
            }
            postToMainThread([self, task, options, outcome] {
                if (!self || task->isCancelled()) return;
                self->encodeFinished(options, std::move(*outcome));
            });
        });
    });
    encodeDelay_ = delayed;
}

void JPEGExportSheet::encodeFinished(const JPEGOptions& options, Expected<JPEGResult, ExportError> outcome)
{
    if (outcome) {
        result_ = std::move(*outcome);
        readyOptions_ = options;
        if (raster_.image) preview_->setImage(qImage(result_->preview), raster_.image->width(), raster_.image->height());
    } else if (outcome.error().code != ExportError::Code::cancelled) {
        error_ = QString::fromStdString(outcome.error().message());
    }
    refresh();
}

void JPEGExportSheet::runZoom(PreviewZoomCommand command)
{
    const int w = raster_.image ? raster_.image->width() : 0;
    const int h = raster_.image ? raster_.image->height() : 0;
    const double effective = jpegZoom::effectiveZoom(zoom(), w, h, preview_->displayScale());
    switch (command) {
    case PreviewZoomCommand::zoomIn:
        if (auto z = jpegZoom::zoomIn(effective)) setZoom(*z);
        break;
    case PreviewZoomCommand::zoomOut:
        if (auto z = jpegZoom::zoomOut(effective)) setZoom(*z);
        break;
    case PreviewZoomCommand::fit: setZoom(std::nullopt); break;
    case PreviewZoomCommand::actual: setZoom(1.0); break;
    }
}

std::optional<double> JPEGExportSheet::zoom() const { return preview_->zoom(); }

void JPEGExportSheet::setZoom(std::optional<double> zoom)
{
    preview_->setZoom(zoom);
    refresh();
}

QString JPEGExportSheet::statusText() const { return status_->text(); }

void JPEGExportSheet::refresh()
{

    const int w = raster_.image ? raster_.image->width() : 0;
    const int h = raster_.image ? raster_.image->height() : 0;
    const double effective = jpegZoom::effectiveZoom(zoom(), w, h, preview_->displayScale());
    const QString percent = jpegZoom::percentText(effective);
    fit_->setEnabled(zoom().has_value());
    zoomIn_->setEnabled(jpegZoom::zoomIn(effective).has_value());
    zoomOut_->setEnabled(jpegZoom::zoomOut(effective).has_value());
    zoomIn_->setToolTip(localKeyText(
        tr("Zoom in (\u2318+), now %1. At 100% each pixel of the JPEG is one pixel of the screen, as on the canvas")
            .arg(percent)));
    zoomOut_->setToolTip(localKeyText(tr("Zoom out (\u2318\u2212), now %1").arg(percent)));

    const bool ready = isReady();
    spinner_->setVisible(!ready && !error_);
    QPalette shade = status_->palette();
    if (error_) {
        status_->setText(*error_);
        shade.setColor(QPalette::WindowText, colors::error);
    } else if (ready) {
        status_->setText(QLocale().formattedDataSize(static_cast<qint64>(result_->data.size()), 1,
                                                     QLocale::DataSizeSIFormat));
        shade.setColor(QPalette::WindowText, colors::text);
    } else {
        status_->setText(tr("Updating preview\u2026"));
        shade.setColor(QPalette::WindowText, colors::secondaryText);
    }
    status_->setPalette(shade);
    // Only an error's message may need more than one line.
    status_->setWordWrap(error_.has_value());
    refreshConfirmButton();
}

void JPEGExportSheet::confirmed()
{
    jpegExportSettings::quality.write(session().settings(), options_.quality);
    finishWith(result_->data);
}

void JPEGExportSheet::cancelled() { finishWith(std::nullopt); }

void JPEGExportSheet::finishWith(std::optional<std::vector<uint8_t>> data)
{
    encodeDelay_.cancel();
    if (encodeTask_) encodeTask_->cancel();
    if (!finish_) return;
    Finish finish = std::move(finish_);
    finish_ = nullptr;
    finish(std::move(data));
}

QCoro::Task<std::optional<std::vector<uint8_t>>> runJPEGExportSheet(QPointer<QWidget> window, ExportRaster raster,
                                                                     std::shared_ptr<EditorSession> session)
{
    auto answer = std::make_shared<std::optional<std::vector<uint8_t>>>();
    QPointer<Sheet> sheet = new JPEGExportSheet(
        std::move(raster), std::move(session),
        [answer](std::optional<std::vector<uint8_t>> data) { *answer = std::move(data); }, window.data());
    auto presenting = presentSheet(window, sheet);
    co_await presenting;
    std::optional<std::vector<uint8_t>> data = *answer;
    co_return data;
}

} // namespace lv::ui
